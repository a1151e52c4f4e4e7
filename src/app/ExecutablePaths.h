#pragma once

#include <string>
#include <vector>

#include "weigh/ServiceCandidates.h"

namespace vesk {

// Where the supervised executables are: beside this program, or under the site's path prefix.
class ExecutablePaths {
  public:
    explicit ExecutablePaths(std::string exeFolder);

    // Names the supervised executables and builds their full paths from the site's path prefix,
    // or from the program's own folder when the site sets none.
    void SetUpExecutablePaths();
    void LoadPathPrefix(int mode);

    const std::string& commExeName() const { return commExeName_; }
    const std::string& commExePath() const { return commExePath_; }
    const std::string& cameraExePath() const { return cameraExePath_; }
    const std::string& publicWeightExePath() const { return publicWeightExePath_; }
    const std::string& cementCameraExePath() const { return cementCameraExePath_; }

    // In the order they are tried: a station runs the first of these that is installed.
    std::vector<ServiceCandidate> serviceCandidates() const;

  private:
    std::string exeFolder_;
    std::string pathPrefix_;
    std::string commExeName_, commExePath_;
    std::string cameraExeName_, cameraExePath_;
    std::string publicWeightExeName_, publicWeightExePath_;
    std::string cementCameraExeName_, cementCameraExePath_;
};

}  // namespace vesk
