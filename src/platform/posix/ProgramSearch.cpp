#include "platform/posix/ProgramSearch.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/posix/PosixProcesses.h"

namespace vesk::posix {

bool isExecutableFile(const std::string& path) {
    return fileExists(path) && access(path.c_str(), X_OK) == 0;
}

// Only absolute folders count: an empty or relative element of a search path would run
// whatever lies in the current folder.
std::string findInFolders(std::string_view folders, const std::string& name) {
    while (true) {
        const auto colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = joinPath(folder, name);
            if (isExecutableFile(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

std::string findOnSearchPath(const std::string& name) {
    // Without PATH, look where the system keeps its programs.
    const char* searchPath = std::getenv("PATH");
    return findInFolders(searchPath ? searchPath : posix::kSystemProgramFolders, name);
}

}  // namespace vesk::posix
