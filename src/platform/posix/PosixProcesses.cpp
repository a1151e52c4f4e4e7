#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/ProcFs.h"

extern char** environ;

namespace vesk {
namespace posix {
namespace {

// Reads at most `limit` bytes of a small procfs file relative to an open folder.
std::string readSmallFile(int folderFd, const std::string& relative, std::size_t limit) {
    const int fd = openat(folderFd, relative.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = read(fd, content.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    content.resize(filled);
    return content;
}

std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The kernel marks the link of an executable that was replaced or removed on disk; the
// program still runs under its name (a companion updated in place must not look stopped).
std::string exeLinkName(int folderFd, const std::string& pid) {
    char target[4096];
    const ssize_t length = readlinkat(folderFd, (pid + "/exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    std::string_view link(target, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (link.size() > deleted.size() && link.ends_with(deleted))
        link.remove_suffix(deleted.size());
    return lastComponent(link);
}

// The arguments the process was started with; a program may blank out arguments it rewrote.
std::vector<std::string> commandLine(int folderFd, const std::string& pid) {
    const std::string text = readSmallFile(folderFd, pid + "/cmdline", 4096);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        if (end > start)
            arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

struct StatLine {
    bool readable = false;
    char state = '?';
    std::string shortName;
};

// "pid (comm) S ...": comm may itself hold blanks and parentheses, so the last ')' ends it.
StatLine readStat(int folderFd, const std::string& pid) {
    const std::string stat = readSmallFile(folderFd, pid + "/stat", 512);
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    StatLine line;
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close + 2 >= stat.size()) {
        return line;
    }
    line.readable = true;
    line.shortName = stat.substr(open + 1, close - open - 1);
    line.state = stat[close + 2];
    return line;
}

bool isProcessFolderName(std::string_view name, std::int64_t& pid) {
    if (name.empty())
        return false;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    return error == std::errc() && end == name.data() + name.size() && pid > 0;
}

// The kernel keeps 15 bytes of the started file's name; a shorter one is the whole name.
constexpr std::size_t kShortNameLimit = 15;

std::string_view lastNamePart(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool isWineLoader(std::string_view fileName) {
    return fileName == "wine" || fileName == "wine64" || fileName == "wine-preloader" ||
           fileName == "wine64-preloader";
}

// While Wine starts a program (its launcher script, its loader, its preloader), the program
// is the first argument after the loader's own path that is no loader itself.
std::optional<std::string> programStartedByWine(const std::vector<std::string>& arguments) {
    const auto isLoaderPath = [](const std::string& argument) {
        return isWineLoader(lastNamePart(argument));
    };
    auto loader = std::find_if(arguments.begin(), arguments.end(), isLoaderPath);
    if (loader == arguments.end())
        return std::nullopt;
    const auto program = std::find_if_not(loader, arguments.end(), isLoaderPath);
    if (program == arguments.end())
        return std::nullopt;
    return *program;
}

// The arguments that name the program although the process runs another file. The kernel
// hands a script's own path to its interpreter and names the process after that file, as
// Wine does once it runs a Windows program: an argument whose file name goes on where the
// cut-short kernel name stops is the whole name.
std::vector<std::string> programArguments(const std::vector<std::string>& arguments,
                                          const std::string& exeName,
                                          const std::string& shortName) {
    std::vector<std::string> found;
    if (shortName.size() >= kShortNameLimit) {
        for (const std::string& argument : arguments) {
            const std::string_view name = lastNamePart(argument);
            if (name.size() > shortName.size() && name.starts_with(shortName))
                found.push_back(argument);
        }
    }
    if (isWineLoader(exeName) || isWineLoader(shortName)) {
        if (auto program = programStartedByWine(arguments))
            found.push_back(std::move(*program));
    }
    return found;
}

// Names the process by the best name that can be read (the executable link, else argv[0],
// else the kernel's short name) and keeps every other name it goes by.
ProcessEntry nameProcess(std::int64_t pid, const std::string& exeLink,
                         const std::vector<std::string>& arguments, const StatLine& stat) {
    std::vector<std::string> names;
    if (!exeLink.empty())
        names.push_back(exeLink);
    if (!arguments.empty())
        names.push_back(arguments.front());
    for (std::string& name : programArguments(arguments, exeLink, stat.shortName))
        names.push_back(std::move(name));
    if (names.empty() || stat.shortName.size() < kShortNameLimit)
        names.push_back(stat.shortName);

    ProcessEntry entry{pid, names.front()};
    for (std::size_t i = 1; i < names.size(); ++i) {
        const auto& kept = entry.otherNames;
        if (names[i] != entry.exeName &&
            std::find(kept.begin(), kept.end(), names[i]) == kept.end())
            entry.otherNames.push_back(std::move(names[i]));
    }
    return entry;
}

}  // namespace

std::vector<ProcessEntry> listProcesses(const std::string& procRoot) {
    std::vector<ProcessEntry> entries;
    DIR* folder = opendir(procRoot.c_str());
    if (folder == nullptr)
        return entries;
    const int folderFd = dirfd(folder);
    while (const dirent* item = readdir(folder)) {
        std::int64_t pid = 0;
        if (!isProcessFolderName(item->d_name, pid))
            continue;
        const std::string name = item->d_name;
        const StatLine stat = readStat(folderFd, name);
        if (!stat.readable || stat.state == 'Z' || stat.state == 'X' || stat.state == 'x')
            continue;  // gone meanwhile, or exited and not yet reaped
        entries.push_back(
            nameProcess(pid, exeLinkName(folderFd, name), commandLine(folderFd, name), stat));
    }
    closedir(folder);
    return entries;
}

}  // namespace posix

namespace {

// What the detached grandchild sends back when it cannot become the program.
struct ChildFailure {
    enum Stage : int { Fork = 1, WorkFolder = 2, NullStreams = 3, Exec = 4 };
    int stage = 0;
    int error = 0;
};

std::string systemErrorText(int error) {
    return std::generic_category().message(error);
}

LaunchRefusal::Reason execRefusalReason(int error) {
    using Reason = LaunchRefusal::Reason;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Reason::NotFound;
        case EACCES:
        case EPERM:
            return Reason::NoPermission;
        case ENOEXEC:
            return Reason::NotExecutable;
        case ETXTBSY:
            return Reason::BeingWritten;
        default:
            return Reason::CannotRun;
    }
}

LaunchRefusal refusalFor(const ChildFailure& failure, const std::string& program,
                         const std::string& workFolder) {
    using Reason = LaunchRefusal::Reason;
    const std::string detail = systemErrorText(failure.error);
    switch (failure.stage) {
        case ChildFailure::Fork:
            return {Reason::CannotCreateProcess, {}, detail};
        case ChildFailure::WorkFolder:
            return {Reason::NoWorkFolder, workFolder, detail};
        case ChildFailure::NullStreams:
            return {Reason::CannotOpen, "/dev/null", detail};
        default:
            return {execRefusalReason(failure.error), program, detail};
    }
}

LaunchResult cannotCreateProcess(int error) {
    return {false, {LaunchRefusal::Reason::CannotCreateProcess, {}, systemErrorText(error)}};
}

// Runs in the forked children: only async-signal-safe calls from here on.
[[noreturn]] void reportAndExit(int pipeFd, ChildFailure::Stage stage, int error) {
    const ChildFailure failure{stage, error};
    [[maybe_unused]] const ssize_t written = write(pipeFd, &failure, sizeof failure);
    _exit(127);
}

[[noreturn]] void becomeProgram(char* const argv[], const char* workFolder, int pipeFd) {
    if (workFolder != nullptr && chdir(workFolder) != 0)
        reportAndExit(pipeFd, ChildFailure::WorkFolder, errno);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0)
        reportAndExit(pipeFd, ChildFailure::NullStreams, errno);
    for (int stream = 0; stream <= 2; ++stream) {
        if (dup2(devNull, stream) < 0)
            reportAndExit(pipeFd, ChildFailure::NullStreams, errno);
    }
    if (devNull > 2)
        close(devNull);
    // The program must not inherit our sockets, lock files or blocked and ignored signals.
    close_range(3, std::numeric_limits<unsigned int>::max(), CLOSE_RANGE_CLOEXEC);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv, environ);
    reportAndExit(pipeFd, ChildFailure::Exec, errno);
}

pid_t waitForExit(pid_t child) {
    pid_t result;
    do {
        result = waitpid(child, nullptr, 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Reads the grandchild's report; end of file means exec succeeded (the pipe closes on exec).
bool readFailure(int pipeFd, ChildFailure& failure) {
    ssize_t got;
    do {
        got = read(pipeFd, &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof failure);
}

// Double fork: the program lives in a session of its own, is reparented away from us and
// therefore reaped by the system, and we never hold a zombie.
LaunchResult spawnDetached(std::vector<std::string> argvText, const std::string& workFolder) {
    std::vector<char*> argv;
    for (std::string& arg : argvText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const char* folder = workFolder.empty() ? nullptr : workFolder.c_str();

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return cannotCreateProcess(errno);
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        return cannotCreateProcess(error);
    }
    if (child == 0) {
        close(pipeFds[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0)
            reportAndExit(pipeFds[1], ChildFailure::Fork, errno);
        if (grandchild > 0)
            _exit(0);
        becomeProgram(argv.data(), folder, pipeFds[1]);
    }
    close(pipeFds[1]);
    waitForExit(child);
    ChildFailure failure;
    const bool failed = readFailure(pipeFds[0], failure);
    close(pipeFds[0]);
    if (failed)
        return {false, refusalFor(failure, argvText.front(), workFolder)};
    return {true, {}};
}

// After the chdir in the child a relative path would point elsewhere; pin it to our folder.
std::string absoluteProgramPath(const std::string& path) {
    if (path.front() == '/')
        return path;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

bool isExecutableFile(const std::string& path) {
    return fileExists(path) && access(path.c_str(), X_OK) == 0;
}

// Windows executables begin with the "MZ" of their DOS header.
bool isWindowsProgram(const std::string& path) {
    if (!fileExists(path))
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[2] = {};
    ssize_t got;
    do {
        got = read(fd, magic, sizeof magic);
    } while (got < 0 && errno == EINTR);
    close(fd);
    return got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// The machine a Windows program is built for, from the file header its DOS header points to;
// 0 when the file is no complete Windows program.
std::uint16_t windowsProgramMachine(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char header[0x40] = {};
    std::uint16_t machine = 0;
    if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
        const std::uint32_t peOffset = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 |
                                       static_cast<std::uint32_t>(header[0x3F]) << 24;
        unsigned char peHeader[6] = {};
        if (pread(fd, peHeader, sizeof peHeader, static_cast<off_t>(peOffset)) ==
                static_cast<ssize_t>(sizeof peHeader) &&
            peHeader[0] == 'P' && peHeader[1] == 'E' && peHeader[2] == 0 && peHeader[3] == 0)
            machine = static_cast<std::uint16_t>(peHeader[4] | peHeader[5] << 8);
    }
    close(fd);
    return machine;
}

constexpr std::uint16_t kMachineAmd64 = 0x8664;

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

}  // namespace

namespace posix {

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
    const std::string wine = wineLoaderFor(program);
    if (wine.empty())
        return {false, {LaunchRefusal::Reason::NeedsWine, program, wineFolders_}};
    return spawnDetached({wine, program}, workFolder);
}

// Where 32-bit Wine is installed, its launcher hands a 64-bit program to a new 64-bit process
// and ends: for a moment no process bears the program's name, and a companion pass then would
// start it a second time. Wine's 64-bit loader runs such a program in the process it starts.
std::string PosixProcesses::wineLoaderFor(const std::string& program) const {
    if (windowsProgramMachine(program) == kMachineAmd64) {
        for (const char* loader : {"wine64", "../lib/wine/wine64"}) {
            std::string found = findInFolders(wineFolders_, loader);
            if (!found.empty())
                return found;
        }
    }
    return findInFolders(wineFolders_, "wine");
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
