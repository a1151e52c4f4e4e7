#pragma once

#include <string>

#include "platform/Processes.h"

namespace vesk::posix {

// Where the system keeps its programs. Helpers the launcher runs on its own (Wine) are looked
// for only here: neither the current folder nor a changed PATH decides what runs.
inline constexpr const char* kSystemProgramFolders = "/usr/local/bin:/usr/bin:/bin";

// The process table and launcher of a POSIX system. A Windows program (a PE file) cannot be
// executed directly: it is started through Wine, found in wineFolders.
class PosixProcesses final : public ProcessPort {
  public:
    explicit PosixProcesses(std::string wineFolders = kSystemProgramFolders);

    std::vector<ProcessEntry> snapshot() override;
    bool terminate(std::int64_t id) override;
    LaunchResult launch(const std::string& path, const std::string& workFolder,
                        ShowMode mode) override;
    LaunchResult shellOpen(const std::string& path) override;

  private:
    std::string wineFolders_;
};

}  // namespace vesk::posix
