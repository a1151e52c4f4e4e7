#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Desktop.h"

namespace vesk {
namespace {

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return home;
    const passwd* account = getpwuid(getuid());
    if (account != nullptr && isAbsolute(account->pw_dir))
        return account->pw_dir;
    return "/";
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Relative values are ignored, as the base directory rules ask.
std::string configFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return withoutTrailingSlash(isAbsolute(config) ? config : homeFolder() + "/.config");
}

// Missing folders are created private to the user, the way desktop sessions create them.
void makeFolders(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (end == std::string::npos)
            return;
    }
}

}  // namespace

// Off Windows the folder the operator can really fill is the logged-on user's own autostart
// folder: the system-wide one belongs to root, and a program put there would start for every
// account. It is created when missing so the file browser has something to open.
std::string allUsersStartupFolder() {
    const std::string folder = configFolder() + "/autostart";
    makeFolders(folder);
    return folder;
}

}  // namespace vesk
