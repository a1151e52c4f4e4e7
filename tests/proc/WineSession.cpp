/*
 * Points every program a test starts at a Wine prefix inside the build tree and turns off Wine's
 * debug output, after saving the caller's WINEPREFIX and WINEDEBUG. The destructor ends the
 * prefix's server while the variables still name the test's prefix, then restores them, unsetting
 * any that were unset before.
 */
#include "proc/WineSession.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace vesk::test {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Ends the prefix's server and with it every program Wine runs there.
void endWinePrograms() {
    char program[] = "wineserver";
    char kill[] = "-k";
    char* argv[] = {program, kill, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return;
    // Retries only a wait cut short by a signal, so the prefix's programs are gone before the
    // variables change back.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string windowsStandIn() {
    return std::string(VESK_STANDIN_DIR) + "/windows/veskAutoWeight.exe";
}

std::string asWineSees(const std::string& linuxPath) {
    // Resolves as much of the path as exists, then turns slashes around: /tmp/a/b.exe becomes
    // Z:\tmp\a\b.exe.
    std::string path = "Z:" + std::filesystem::weakly_canonical(linuxPath).string();
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

WineSession::WineSession()
    : savedPrefix_(variable("WINEPREFIX")), savedDebug_(variable("WINEDEBUG")) {
    std::filesystem::create_directories(VESK_WINEPREFIX);
    setenv("WINEPREFIX", VESK_WINEPREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
}

WineSession::~WineSession() {
    endWinePrograms();
    restore("WINEPREFIX", savedPrefix_);
    restore("WINEDEBUG", savedDebug_);
}

}  // namespace vesk::test
