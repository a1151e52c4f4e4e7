#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/ProcFs.h"
#include "proc/ProcessUtils.h"
#include "proc/StandIns.h"
#include "support/ScopedCurrentFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ScopedCurrentFolder;
using test::StandInFolder;

std::string realPath(const std::string& path) {
    return fs::canonical(path).string();
}

// Fields of /proc/PID/stat after the command name: state, ppid, pgrp, session, ...
std::vector<std::string> statFields(std::int64_t pid) {
    const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name sits in parentheses and may itself hold blanks or ')', so splitting starts
    // after the last ')'. For "104 (odd) (name) R 1 1 1" the fields are R, 1, 1, 1.
    std::istringstream rest(stat.substr(stat.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// Nothing is left for the caller to reap: no child of ours, running or zombie.
void expectNoChildLeft() {
    errno = 0;
    // With -1 and WNOHANG, waitpid fails with ECHILD only when the test has no child at all. A
    // running child would give 0, and a zombie would give its id.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// No value: PATH unset.
class ScopedSearchPath {
  public:
    // Saves PATH as it stands (nothing when unset) before replacing it. The destructor puts the
    // saved value back, unsetting PATH again if it had been unset.
    explicit ScopedSearchPath(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("PATH"))
            saved_ = old;
        set(value);
    }
    ~ScopedSearchPath() { set(saved_); }

  private:
    static void set(const std::optional<std::string>& value) {
        if (value)
            setenv("PATH", value->c_str(), 1);
        else
            unsetenv("PATH");
    }

    std::optional<std::string> saved_;
};

TEST(ProcessListing, NamesEachProcessByTheBestNameItCanReadAndSkipsTheDead) {
    // A fake /proc: each process is a folder holding a stat file, an optional NUL-separated
    // cmdline and an optional exe link, and the folder is passed to listProcesses as its root.
    test::TempDir proc;
    auto process = [&](const std::string& pid, const std::string& stat,
                       const std::string& cmdline = "") {
        test::writeFile(proc.file(pid + "/stat"), stat);
        if (!cmdline.empty())
            test::writeFile(proc.file(pid + "/cmdline"), cmdline);
        return proc.file(pid);
    };
    fs::create_symlink(
        "/opt/station/nginx.exe",
        process("101", "101 (nginx.exe) S 1 1 1", "/opt/station/nginx.exe\0"s) + "/exe");
    // Replaced on disk while running: still the same program.
    fs::create_symlink("/opt/station/veskAutoWeight.exe (deleted)",
                       process("102", "102 (veskAutoWeight.) S 1 1 1") + "/exe");
    // The executable link of another user's process cannot be read: argv[0] is next best.
    process("103", "103 (veskAutoDoor.ex) S 1 1 1", "C:\\Station\\veskAutoDoor.exe\0-x\0"s);
    // Nothing better than the short name, which may hold blanks and parentheses itself.
    process("104", "104 (odd) (name) R 1 1 1");
    // States Z and X are dead, so 105 and 106 are missing from the expected listing even though
    // their links can be read.
    fs::create_symlink("/opt/zombie.exe", process("105", "105 (zombie.exe) Z 1 1 1") + "/exe");
    fs::create_symlink("/opt/dead.exe", process("106", "106 (dead.exe) X 1 1 1") + "/exe");
    fs::create_directories(proc.file("107"));  // gone between listing and reading
    // Folder names that are not all digits, such as self and 12x, are skipped whatever their stat
    // says.
    process("self", "1 (self) S 1 1 1");
    process("12x", "12 (x) S 1 1 1");
    // Wine runs a Windows program and takes on its name, blanking the arguments it rewrote.
    fs::create_symlink("/usr/lib/wine/wine64", process("110", "110 (veskMonitorCent) S 1 1 1",
                                                       "Z:\\opt\\veskMonitorCentor.exe\0\0\0\0"s) +
                                                   "/exe");
    // Wine still starting the program: its preloader, its launcher script.
    fs::create_symlink(
        "/usr/lib/wine/wine64-preloader",
        process("111", "111 (wine64-preloade) S 1 1 1",
                "/usr/lib/wine/wine64-preloader\0/usr/lib/wine/wine64\0C:\\x\\carCamera.exe\0"s) +
            "/exe");
    fs::create_symlink("/usr/bin/dash",
                       process("115", "115 (wine) S 1 1 1",
                               "/bin/sh\0-e\0/usr/bin/wine\0/opt/veskAutoWeight.exe\0"s) +
                           "/exe");
    // Scripts run by their interpreter, which the kernel hands the script's path.
    fs::create_symlink("/usr/bin/dash", process("112", "112 (veskAutoBelt.ex) S 1 1 1",
                                                "/bin/sh\0/opt/veskAutoBelt.exe\0-v\0"s) +
                                            "/exe");
    fs::create_symlink(
        "/usr/bin/dash",
        process("113", "113 (nginx.exe) S 1 1 1", "/bin/sh\0/opt/nginx.exe\0"s) + "/exe");
    // A program given a companion's path is not that companion.
    fs::create_symlink("/usr/bin/less", process("114", "114 (less) S 1 1 1",
                                                "less\0/var/log/veskAutoWeight.exe.log\0"
                                                "C:\\x\\veskAutoWeight.exe\0"s) +
                                            "/exe");

    using Names = std::vector<std::string>;
    // Each entry becomes its exe name followed by its other names, so the comparison checks both
    // which names are found and their order.
    std::map<std::int64_t, Names> listed;
    for (const ProcessEntry& entry : posix::listProcesses(proc.path())) {
        Names names = {entry.exeName};
        names.insert(names.end(), entry.otherNames.begin(), entry.otherNames.end());
        listed[entry.id] = names;
    }
    // 102's link ends in " (deleted)", which the listing drops. 104 keeps everything between the
    // first '(' and the last ')'. 114 gets no other names although its arguments name a companion.
    const std::map<std::int64_t, Names> expected = {
        {101, {"nginx.exe", "/opt/station/nginx.exe"}},
        {102, {"veskAutoWeight.exe"}},
        {103, {"C:\\Station\\veskAutoDoor.exe"}},
        {104, {"odd) (name"}},
        {110, {"wine64", "Z:\\opt\\veskMonitorCentor.exe"}},
        {111, {"wine64-preloader", "/usr/lib/wine/wine64-preloader", "C:\\x\\carCamera.exe"}},
        {112, {"dash", "/bin/sh", "/opt/veskAutoBelt.exe"}},
        {113, {"dash", "/bin/sh", "nginx.exe"}},
        {114, {"less"}},
        {115, {"dash", "/bin/sh", "/opt/veskAutoWeight.exe", "wine"}},
    };
    EXPECT_EQ(listed, expected);
    // A root that does not exist gives an empty listing rather than an error.
    EXPECT_TRUE(posix::listProcesses(proc.file("missing")).empty());
}

TEST(ProcessLaunch, StartsDetachedWithItsStreamsOnDevNull) {
    StandInFolder station;
    const std::string program = station.place("bin/veskAutoWeight.exe");

    const LaunchResult result = systemProcesses().launch(program, "", ShowMode::Hidden);
    ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
    // The launched program must not stay a child of the test, running or waiting as a zombie.
    expectNoChildLeft();

    const auto report = test::waitForReport(program);
    ASSERT_TRUE(report);
    const std::string fdFolder = "/proc/" + std::to_string(report->pid) + "/fd/";
    // stdin, stdout and stderr of the started process must all link to /dev/null.
    for (const char* stream : {"0", "1", "2"})
        EXPECT_EQ(fs::read_symlink(fdFolder + stream), "/dev/null") << "stream " << stream;
    // The fields start at the state, so fields[1] is the parent and fields[3] the session. A
    // parent and session other than the test's show the program was detached.
    const auto fields = statFields(report->pid);
    ASSERT_GE(fields.size(), 4u);
    EXPECT_NE(std::stoll(fields[1]), getpid());   // parent
    EXPECT_NE(std::stoll(fields[3]), getsid(0));  // session
}

// The folder and file names hold a blank, a semicolon, quotes and $(x). Had the path passed
// through a shell, touch would have made a file named hacked.
TEST(ProcessLaunch, TakesBlanksQuotesAndSemicolonsAsPartOfThePath) {
    StandInFolder station;
    const std::string folder = station.file("Station dir; touch hacked");
    const std::string program = station.place("Station dir; touch hacked/it's a \"copy\" $(x).exe");

    const LaunchResult result = systemProcesses().launch(program, folder, ShowMode::Normal);
    ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
    const auto report = test::waitForReport(program);
    ASSERT_TRUE(report);
    // realPath resolves links in the temporary folder, so both sides spell the folder the same
    // way.
    EXPECT_EQ(report->workFolder, realPath(folder));
    // An argc of 1 means only the program's name was passed: nothing was split off the path as an
    // extra argument.
    EXPECT_EQ(report->argc, 1);
    EXPECT_FALSE(fs::exists(station.file("hacked")));
    EXPECT_FALSE(fs::exists(folder + "/hacked"));
}

TEST(ProcessLaunch, AFileWithoutExecutePermissionIsRefusedAndLeavesNoChild) {
    StandInFolder station;
    const std::string notExecutable = station.place("plain/nginx.exe");
    // Read and write for the owner only, with no execute bit for anyone.
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);

    const LaunchResult result = systemProcesses().launch(notExecutable, "", ShowMode::Normal);
    EXPECT_FALSE(result.started);
    const std::string error = describeLaunchRefusal(result.refusal);
    EXPECT_NE(error.find("没有执行权限 " + notExecutable), std::string::npos) << error;
    // A '(' in the text stands for the system's own error message added to the refusal.
    EXPECT_NE(error.find('('), std::string::npos) << "no system text: " << error;
    expectNoChildLeft();
    // Nothing may be running from the station folder either.
    EXPECT_TRUE(test::processesUnder(station.path()).empty());
}

TEST(ShellOpenPort, HandsAnythingButAProgramToTheOpener) {
    StandInFolder station;
    const std::string opener = station.place("tools/xdg-open", "xdg-open");
    const std::string document = station.file("readme.txt");
    test::writeFile(document, "hello\n");
    // The first PATH element names a folder never created in this test, so the opener is found in
    // tools only after that element is skipped.
    ScopedSearchPath onlyTools(station.file("empty") + ":" + station.file("tools"));

    for (const std::string& target : {station.path(), document}) {
        // Removing the last report makes each wait see only this target's report. Otherwise the
        // folder's report would satisfy the wait for the document.
        fs::remove(opener + ".ran");
        const LaunchResult result = systemProcesses().shellOpen(target);
        ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
        const auto opened = test::waitForReport(opener);
        ASSERT_TRUE(opened);
        // The opener gets exactly one argument, the target as given.
        EXPECT_EQ(opened->arguments, std::vector<std::string>{target});
    }
    expectNoChildLeft();
}

TEST(ShellOpenPort, SaysSoWhenNoOpenerIsInstalled) {
    StandInFolder station;
    fs::create_directories(station.file("empty"));
    // An opener in the current folder is no installed opener, PATH or not.
    const std::string planted = station.place("xdg-open", "xdg-open");
    ScopedCurrentFolder inStation(station.path());
    // Empty and relative elements name the current folder.
    std::vector<std::optional<std::string>> searchPaths = {
        station.file("empty"),        "",  ":" + station.file("empty"),
        station.file("empty") + "::", ".", "empty/.."};
    // An unset PATH could still reach an opener in these usual folders, so the unset case is tried
    // only when none of them holds one.
    const bool systemOpener = fs::exists("/usr/local/bin/xdg-open") ||
                              fs::exists("/usr/bin/xdg-open") || fs::exists("/bin/xdg-open");
    if (!systemOpener)
        searchPaths.push_back(std::nullopt);
    for (const auto& searchPath : searchPaths) {
        ScopedSearchPath onlyThat(searchPath);
        const LaunchResult result = systemProcesses().shellOpen(station.path());
        // Every search path must be refused, with a message that names xdg-open.
        EXPECT_FALSE(result.started) << searchPath.value_or("(unset)");
        const std::string error = describeLaunchRefusal(result.refusal);
        EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
    }
    // The planted opener never ran, since running would have left its report.
    EXPECT_FALSE(fs::exists(planted + ".ran"));
}

// A file with the DOS header of a Windows program; Wine needs no execute permission on it.
std::string placeWindowsProgram(const StandInFolder& station, const std::string& relative) {
    // Only the first bytes of a program are written, and no execute permission is added, so the
    // file can run only through Wine.
    const std::string path = station.file(relative);
    fs::create_directories(fs::path(path).parent_path());
    test::writeFile(path, "MZ\x90\0\3\0\0\0"s);
    return path;
}

TEST(WindowsProgramLaunch, RunsThroughWineDetachedInTheAskedFolder) {
    StandInFolder station;
    const std::string wine = station.place("system/wine");
    const std::string program = placeWindowsProgram(station, "station/veskAutoWeight.exe");
    const std::string workFolder = station.file("station");
    posix::PosixProcesses processes(station.file("empty") + ":" + station.file("system"));

    LaunchResult result;
    {
        // The program is given relative to the station folder, which is current only around the
        // launch. Wine must still receive the absolute path.
        ScopedCurrentFolder inStation(station.path());
        result = processes.launch("station/veskAutoWeight.exe", workFolder, ShowMode::Normal);
    }
    ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
    expectNoChildLeft();
    const auto report = test::waitForReport(wine);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->arguments, std::vector<std::string>{program});
    EXPECT_EQ(report->workFolder, realPath(workFolder));
    // Index 3 is the session. A session other than the test's shows that Wine, too, was started
    // detached.
    EXPECT_NE(std::stoll(statFields(report->pid)[3]), getsid(0));  // session

    // The desktop's "open" runs a Windows program the same way.
    fs::remove(wine + ".ran");
    // The same processes object opens the Windows program by its absolute path.
    ASSERT_TRUE(processes.shellOpen(program).started);
    const auto opened = test::waitForReport(wine);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->arguments, std::vector<std::string>{program});
}

// The DOS header, then the file header it points to, naming the machine the program is for.
std::string windowsProgramFor(std::uint16_t machine) {
    // "MZ" plus 0x3A zero bytes ends at byte 0x3C, where the little-endian offset 0x40 is stored.
    // "PE\0\0" then starts exactly at byte 0x40.
    std::string bytes = "MZ" + std::string(0x3A, '\0') + "\x40\0\0\0"s + "PE\0\0"s;
    // The machine follows the signature low byte first: 0x8664 gives the bytes 0x64 and 0x86.
    bytes += static_cast<char>(machine & 0xFF);
    bytes += static_cast<char>(machine >> 8);
    return bytes + std::string(16, '\0');
}

// Wine's plain launcher hands a 64-bit program to a new process and ends; the program must be
// started by the loader that runs it, so that no moment passes without a process of its name.
TEST(WindowsProgramLaunch, A64BitProgramGoesToWinesOwn64BitLoader) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> loaders;  // installed, below the folder searched
        std::string expected;
    };
    const Case cases[] = {
        {"x64, wine64 beside wine",
         windowsProgramFor(0x8664),
         {"bin/wine", "bin/wine64"},
         "bin/wine64"},
        {"x64, Debian's loader folder",
         windowsProgramFor(0x8664),
         {"bin/wine", "lib/wine/wine64"},
         "lib/wine/wine64"},
        {"x64, no 64-bit loader", windowsProgramFor(0x8664), {"bin/wine"}, "bin/wine"},
        {"x86", windowsProgramFor(0x014C), {"bin/wine", "bin/wine64"}, "bin/wine"},
        {"header cut short", "MZ\x90\0"s, {"bin/wine", "bin/wine64"}, "bin/wine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInFolder station;
        for (const std::string& loader : c.loaders)
            station.place(loader);
        const std::string program = station.file("station/veskAutoWeight.exe");
        fs::create_directories(fs::path(program).parent_path());
        test::writeFile(program, c.bytes);
        // Only bin is searched, yet the Debian case expects lib/wine/wine64, a folder beside bin.
        posix::PosixProcesses processes(station.file("bin"));

        ASSERT_TRUE(processes.launch(program, "", ShowMode::Normal).started);
        // Only the chosen loader writes a report, so if another loader ran, this wait runs out and
        // the case fails.
        const auto report = test::waitForReport(station.file(c.expected));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->arguments, std::vector<std::string>{program});
    }
}

TEST(WindowsProgramLaunch, WithoutWineIsRefusedWithTheReason) {
    StandInFolder station;
    const std::string program = placeWindowsProgram(station, "veskAutoWeight.exe");
    // A wine in the current folder is no installed Wine.
    const std::string planted = station.place("wine");
    fs::create_directories(station.file("empty"));
    ScopedCurrentFolder inStation(station.path());
    // Each list names no folder holding wine, or names the current folder through "", ".", ":" or
    // "empty/..". All must be refused, although a wine sits in the current folder.
    for (const std::string& folders : {station.file("empty"), ""s, "."s, ":"s, "empty/.."s}) {
        posix::PosixProcesses processes(folders);
        const LaunchResult result = processes.launch(program, "", ShowMode::Normal);
        EXPECT_FALSE(result.started) << folders;
        const std::string error = describeLaunchRefusal(result.refusal);
        EXPECT_NE(error.find("需要Wine才能运行Windows程序 " + program), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(planted + ".ran"));
}

// Only a POSIX system keeps an ended child until its parent reaps it.
TEST(IsProcessRunningOnLiveProcesses, AKilledChildNotYetReapedNoLongerCounts) {
    StandInFolder station;
    // The test's own id in the name keeps any other process from matching it by name.
    const std::string name = "veskCamera" + std::to_string(getpid()) + ".exe";
    // Started as a direct child, the killed program stays a zombie until this test reaps it.
    const std::int64_t child = test::startChild(station.place(name, "veskCementCamera.exe"));
    ASSERT_TRUE(IsProcessRunning(name));

    ASSERT_TRUE(KillProcessByName(name));
    ASSERT_TRUE(test::waitUntilExited(child));
    EXPECT_EQ(test::processState(child), 'Z');  // still ours to reap, so a zombie
    EXPECT_FALSE(IsProcessRunning(name));
    // The system snapshot leaves out the zombie as well, not only IsProcessRunning.
    const auto entries = systemProcesses().snapshot();
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [&](const ProcessEntry& entry) { return entry.id == child; }));
    // Reaping last leaves no zombie behind once the checks are done.
    test::reapChild(child);
}

}  // namespace
}  // namespace vesk
