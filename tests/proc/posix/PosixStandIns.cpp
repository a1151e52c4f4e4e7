#include "proc/StandIns.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/WaitFor.h"

extern char** environ;

namespace vesk::test {
namespace fs = std::filesystem;
namespace {

std::string canonicalOrSame(const std::string& path) {
    std::error_code ec;
    const auto canonical = fs::weakly_canonical(path, ec);
    // When canonicalising fails, the path as given is used for the comparison instead.
    return ec ? path : canonical.string();
}

// Every live process with the full path of its executable; a zombie has none to read.
template <typename Visit>
void forEachProcessExecutable(Visit visit) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator("/proc", ec)) {
        const std::string name = item.path().filename().string();
        // Only all-digit names are process folders, so entries like self are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        const auto exe = fs::read_symlink(item.path() / "exe", linkError);
        // A link that cannot be read, as for a zombie or another user's process, just leaves that
        // process out.
        if (!linkError)
            visit(std::stoll(name), exe.string());
    }
}

}  // namespace

std::string placeStandIn(const std::string& path, const std::string& builtName) {
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(fs::path(VESK_STANDIN_DIR) / builtName, path,
                  fs::copy_options::overwrite_existing);
    // The add option keeps the copy's existing bits and makes it executable by everyone.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    return path;
}

std::vector<std::int64_t> processesRunning(const std::string& path) {
    const std::string wanted = canonicalOrSame(path);
    std::vector<std::int64_t> ids;
    forEachProcessExecutable([&](std::int64_t id, const std::string& exe) {
        if (exe == wanted)
            ids.push_back(id);
    });
    return ids;
}

std::vector<std::int64_t> processesUnder(const std::string& folder) {
    // The trailing slash keeps a folder /tmp/a from matching a program under /tmp/ab.
    const std::string prefix = canonicalOrSame(folder) + "/";
    std::vector<std::int64_t> ids;
    forEachProcessExecutable([&](std::int64_t id, const std::string& exe) {
        if (exe.starts_with(prefix))
            ids.push_back(id);
    });
    return ids;
}

std::vector<std::int64_t> processesNaming(const std::string& path) {
    std::vector<std::int64_t> ids;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator("/proc", ec)) {
        const std::string name = item.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::int64_t id = std::stoll(name);
        std::ifstream in(item.path() / "cmdline", std::ios::binary);
        bool named = false;
        // cmdline separates arguments with NUL. One argument must equal the path exactly as
        // spelled, with no canonicalising.
        for (std::string argument; std::getline(in, argument, '\0');)
            named = named || argument == path;
        if (named && processState(id) != 'Z')
            ids.push_back(id);
    }
    return ids;
}

char processState(std::int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state is the character after the last ')' and a blank; the last ')' is used because the
    // name may hold one. A missing or cut-short file gives '\0'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return '\0';
    return stat[close + 2];
}

bool waitUntilExited(std::int64_t pid) {
    return waitFor([&] {
        const char state = processState(pid);
        // X, a dead process, also counts as exited, along with a zombie and no process at all.
        return state == '\0' || state == 'Z' || state == 'X';
    });
}

ProcessEntry ownProcess() {
    return {getpid(), fs::canonical("/proc/self/exe").filename().string()};
}

std::int64_t idBeyondAnyProcess() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    std::int64_t pidMax = 0;
    in >> pidMax;
    return pidMax + 1;
}

bool sameFolder(const std::string& reported, const std::string& expected) {
    return reported == fs::canonical(expected).string();
}

std::int64_t startChild(const std::string& path) {
    std::string program = path;
    // argv needs non-const char*, so the path is copied, and the program gets no arguments besides
    // its own name.
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + path);
    return pid;
}

void reapChild(std::int64_t pid) {
    // Blocks until the child ends, which clears its zombie.
    waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

StandInFolder::~StandInFolder() {
    killAll();
}

void StandInFolder::killAll() const {
    for (const std::int64_t id : processesUnder(path())) {
        // SIGKILL cannot be caught, and each process is waited on before the next one is killed.
        kill(static_cast<pid_t>(id), SIGKILL);
        waitUntilExited(id);
    }
}

}  // namespace vesk::test
