#include "platform/posix/PosixProcesses.h"

#include <signal.h>

#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/posix/DetachedLaunch.h"
#include "platform/posix/ProcFs.h"
#include "platform/posix/ProgramSearch.h"
#include "platform/posix/WineLoader.h"

namespace vesk {
namespace posix {
namespace {

// After the chdir in the child a relative path would point elsewhere; pin it to our folder.
std::string absoluteProgramPath(const std::string& path) {
    if (path.front() == '/')
        return path;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

}  // namespace

PosixProcesses::PosixProcesses(std::string wineFolders) : wineFolders_(std::move(wineFolders)) {}

std::vector<ProcessEntry> PosixProcesses::snapshot() {
    return listProcesses("/proc");
}

bool PosixProcesses::terminate(std::int64_t id) {
    // Zero and negative ids address process groups or everything: never a single program.
    if (id <= 0 || id > std::numeric_limits<pid_t>::max())
        return false;
    return kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

LaunchResult PosixProcesses::launch(const std::string& path, const std::string& workFolder,
                                    ShowMode /*mode: windows are the program's own business*/) {
    if (path.empty())
        return {false, {LaunchRefusal::Reason::EmptyPath, {}, {}}};
    const std::string program = absoluteProgramPath(path);
    if (!isWindowsProgram(program))
        return spawnDetached({program}, workFolder);
    const std::string wine = wineLoaderFor(program, wineFolders_);
    if (wine.empty())
        return {false, {LaunchRefusal::Reason::NeedsWine, program, wineFolders_}};
    return spawnDetached({wine, program}, workFolder);
}

LaunchResult PosixProcesses::shellOpen(const std::string& path) {
    if (!path.empty() && (isExecutableFile(path) || isWindowsProgram(path)))
        return launch(path, "", ShowMode::Normal);
    const std::string opener = findOnSearchPath("xdg-open");
    if (opener.empty())
        return {false, {LaunchRefusal::Reason::NoDesktopOpener, path, "xdg-open"}};
    return spawnDetached({opener, path}, "");
}

}  // namespace posix

ProcessPort& systemProcesses() {
    static posix::PosixProcesses processes;
    return processes;
}

}  // namespace vesk
