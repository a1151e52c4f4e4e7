/*
 * Resolves the full paths of the four station programs, which have fixed file names. A prefix
 * taken from the site settings is used when it is set; otherwise the paths sit in the executable's
 * folder. SetUpExecutablePaths must run before serviceCandidates, or the candidates carry empty
 * paths.
 */
#include "app/ExecutablePaths.h"

#include <utility>

#include "log/DailyLog.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "settings/UMyUtils.h"

namespace vesk {

ExecutablePaths::ExecutablePaths(std::string exeFolder) : exeFolder_(std::move(exeFolder)) {}

void ExecutablePaths::SetUpExecutablePaths() {
    commExeName_ = "veskComm.exe";
    cameraExeName_ = "veskCamera.exe";
    publicWeightExeName_ = "veskPublicWeight.exe";
    cementCameraExeName_ = "veskCementCamera.exe";
    pathPrefix_.clear();
    // Cleared first, so a setting that is missing leaves no prefix from an earlier call.
    LoadPathPrefix(0);
    const std::string prefix = trimText(pathPrefix_);
    // The prefix is joined as written: a folder prefix carries its own trailing separator.
    const auto fullPath = [&](const std::string& name) {
        // With prefix "D:\vesk\" the comm path becomes "D:\vesk\veskComm.exe"; without its
        // trailing separator it would run the folder and file names together.
        return prefix.empty() ? joinPath(exeFolder_, name) : prefix + name;
    };
    commExePath_ = fullPath(commExeName_);
    cameraExePath_ = fullPath(cameraExeName_);
    publicWeightExePath_ = fullPath(publicWeightExeName_);
    cementCameraExePath_ = fullPath(cementCameraExeName_);
    if (prefix.empty())
        return;
    for (const std::string* path :
         {&commExePath_, &cameraExePath_, &publicWeightExePath_, &cementCameraExePath_})
        WriteLog(*path, kStartupLogCategory);
}

void ExecutablePaths::LoadPathPrefix(int mode) {
    std::string value = pathPrefix_;
    const bool found = ReadSiteValue("FrmVeskCommStartup", "vpb_prefixPath", value, mode);
    // Only mode 0 stores the value, and a blank value keeps the cleared prefix.
    if (!found || mode != 0)
        return;
    const std::string trimmed = trimText(value);
    if (!trimmed.empty())
        pathPrefix_ = trimmed;
}

std::vector<ServiceCandidate> ExecutablePaths::serviceCandidates() const {
    // Only the comm program is flagged, which routes its reports to the pane.
    return {{cementCameraExeName_, cementCameraExePath_, false},
            {publicWeightExeName_, publicWeightExePath_, false},
            {cameraExeName_, cameraExePath_, false},
            {commExeName_, commExePath_, true}};
}

}  // namespace vesk
