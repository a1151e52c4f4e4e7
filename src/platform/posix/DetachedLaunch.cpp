/*
 * Starts a program detached through a double fork, with a close-on-exec pipe carrying any failure
 * back. The first child starts a new session, forks the grandchild and exits at once, and the
 * caller reaps it. The grandchild sets up its folder, streams and signals, then execs. The caller
 * then reads the pipe: end of file means exec succeeded, while a whole ChildFailure record gives
 * the stage and errno, which refusalFor turns into a LaunchRefusal.
 */
#include "platform/posix/DetachedLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

extern char** environ;

namespace vesk::posix {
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

// Maps execve's errno to a reason, e.g. ETXTBSY (file open for writing) gives BeingWritten; any
// unlisted error gives CannotRun.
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

// The subject follows the stage: none for Fork, the folder for WorkFolder, /dev/null for
// NullStreams, and argv[0] for Exec and any other stage.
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
    // The status is never read: waitForExit passes no status pointer, and the grandchild is not
    // ours to wait for.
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
    // When open returned 0, 1 or 2, devNull is now one of the standard streams and must stay open.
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
    // No PATH search: argv[0] must already be a path to the program.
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
    // An empty or partial read counts as no failure.
    return got == static_cast<ssize_t>(sizeof failure);
}

}  // namespace

// Double fork: the program lives in a session of its own, is reparented away from us and
// therefore reaped by the system, and we never hold a zombie.
LaunchResult spawnDetached(std::vector<std::string> argvText, const std::string& workFolder) {
    // The pointers aim into argvText's own strings, which live until this function returns.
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
        // The first child is not a group leader, having just been forked, so setsid can give it a
        // session of its own.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0)
            reportAndExit(pipeFds[1], ChildFailure::Fork, errno);
        // The first child leaves at once, so the grandchild is reparented away from us.
        if (grandchild > 0)
            _exit(0);
        becomeProgram(argv.data(), folder, pipeFds[1]);
    }
    // The caller must drop its write end, or the read below would never see end of file.
    close(pipeFds[1]);
    waitForExit(child);
    ChildFailure failure;
    // Blocks until the grandchild execs or exits, because the pipe closes only then.
    const bool failed = readFailure(pipeFds[0], failure);
    close(pipeFds[0]);
    if (failed)
        return {false, refusalFor(failure, argvText.front(), workFolder)};
    return {true, {}};
}

}  // namespace vesk::posix
