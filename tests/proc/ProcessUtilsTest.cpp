#include "proc/ProcessUtils.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/FileSystem.h"
#include "proc/StandIns.h"

namespace vesk {
namespace {

using test::StandInFolder;

// A process table filled by hand, for the rules that do not depend on the system.
class FakeProcessTable final : public ProcessPort {
  public:
    std::vector<ProcessEntry> entries;
    // Is returned by every terminate call. The id is recorded either way, so a refused kill still
    // appears in terminated.
    bool acceptTerminate = true;
    std::vector<std::int64_t> terminated;
    std::vector<std::string> opened;

    std::vector<ProcessEntry> snapshot() override { return entries; }
    bool terminate(std::int64_t id) override {
        terminated.push_back(id);
        return acceptTerminate;
    }
    // None of these tests launch through the fake, so it returns a default result.
    LaunchResult launch(const std::string&, const std::string&, ShowMode) override { return {}; }
    LaunchResult shellOpen(const std::string& path) override {
        opened.push_back(path);
        // Always fails as if no desktop opener existed, which lets the ShellOpen test show that
        // this failure never reaches the caller.
        return {false, {LaunchRefusal::Reason::NoDesktopOpener, path, "xdg-open"}};
    }
};

TEST(ProcessNameRule, MatchesWholeNameOrLastComponentFoldingOnlyAsciiLetters) {
    struct Case {
        const char* reported;
        const char* asked;
        bool matches;
    };
    // The asked name must equal the whole reported name, or the part after the last backslash,
    // slash or drive colon. For example, "C:\\Station\\veskComm.exe" ends in "veskComm.exe".
    // Nothing is trimmed or appended, and an empty asked name matches nothing.
    const Case cases[] = {
        {"veskComm.exe", "veskComm.exe", true},
        {"VESKCOMM.EXE", "veskComm.exe", true},
        {"C:\\Station\\veskComm.exe", "veskComm.exe", true},
        {"C:veskComm.exe", "veskComm.exe", true},
        {"/opt/station/veskComm.exe", "veskComm.exe", true},
        {"C:\\Station\\veskComm.exe", "C:\\STATION\\VESKCOMM.EXE", true},
        {"veskComm.exe", " veskComm.exe", false},
        {"veskComm.exe", "veskComm.exe ", false},
        {"veskComm.exe", "veskComm", false},
        {"veskComm.exe\\", "veskComm.exe", false},
        {"veskComm.exe\\other.exe", "veskComm.exe", false},
        {"xveskComm.exe", "veskComm.exe", false},
        // Only a to z fold: the same letters outside ASCII stay distinct.
        {"称重É.exe", "称重é.exe", false},
        {"称重É.exe", "称重É.EXE", true},
        {"veskComm.exe", "", false},
        {"C:\\Station\\", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(processNameMatches(c.reported, c.asked), c.matches)
            << "reported '" << c.reported << "', asked '" << c.asked << "'";
    }
}

TEST(KillProcessByName, EndsOnlyTheFirstMatchInSnapshotOrder) {
    FakeProcessTable table;
    // All three entries match regardless of case, yet only id 40, listed first, may be terminated.
    table.entries = {{40, "nginx.exe"}, {12, "C:\\a\\NGINX.EXE"}, {7, "nginx.exe"}};
    EXPECT_TRUE(IsProcessRunning("nginx.exe", table));
    EXPECT_TRUE(KillProcessByName("Nginx.exe", table));
    EXPECT_EQ(table.terminated, std::vector<std::int64_t>{40});
}

TEST(KillProcessByName, AProcessIsFoundByAnyOfItsNames) {
    FakeProcessTable table;
    // The third field holds further names for a process, such as a path a wine64 or shell process
    // runs. A match on any of them finds the process.
    table.entries = {{8, "wine64", {"C:\\x\\CARCAMERA.EXE"}},
                     {9, "dash", {"/bin/sh", "/opt/nginx.exe"}},
                     {10, "less", {}}};
    EXPECT_TRUE(IsProcessRunning("carCamera.exe", table));
    EXPECT_FALSE(IsProcessRunning("veskAutoWeight.exe", table));
    EXPECT_FALSE(IsProcessRunning("", table));
    EXPECT_TRUE(KillProcessByName("nginx.exe", table));
    EXPECT_EQ(table.terminated, std::vector<std::int64_t>{9});
}

TEST(KillProcessByName, FalseWhenRefusedOrNothingMatches) {
    FakeProcessTable table;
    table.entries = {{5, "veskComm.exe"}};
    table.acceptTerminate = false;
    EXPECT_FALSE(KillProcessByName("veskComm.exe", table));

    // The asks that follow match nothing, so terminate must never be called. The check at the end
    // confirms this.
    table.terminated.clear();
    EXPECT_FALSE(KillProcessByName("veskComm", table));
    EXPECT_FALSE(KillProcessByName("", table));
    table.entries.clear();
    EXPECT_FALSE(KillProcessByName("veskComm.exe", table));
    EXPECT_FALSE(IsProcessRunning("veskComm.exe", table));
    EXPECT_TRUE(table.terminated.empty());
}

TEST(ShellOpen, TrimsThePathAndOpensTheProgramFolderForABlankOne) {
    struct Case {
        const char* given;
        std::string opened;
    };
    // A blank or whitespace-only path falls back to executableFolder(). Any other path is trimmed
    // and passed on, even when it does not exist.
    const Case cases[] = {
        {"", executableFolder()},
        {" \t\r\n", executableFolder()},
        {"  /srv/station/Log\t", "/srv/station/Log"},
        {"/no/such/folder", "/no/such/folder"},
    };
    for (const Case& c : cases) {
        FakeProcessTable table;
        // The opener's failure (here: none installed) never reaches the caller.
        EXPECT_TRUE(ShellOpen(c.given, table));
        EXPECT_EQ(table.opened, std::vector<std::string>{c.opened}) << "given '" << c.given << "'";
    }
}

// Launches through the system and fails the test when the launch is refused.
void launchStandIn(const std::string& path) {
    const LaunchResult result = systemProcesses().launch(path, folderOf(path), ShowMode::Normal);
    ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
}

// Every system's port reports its refusals through these words; the operator reads them in the
// pane and the log, so they must not drift.
TEST(LaunchRefusalText, WordsEachReasonWithItsSubjectAndTheSystemsText) {
    using Reason = LaunchRefusal::Reason;
    struct Case {
        LaunchRefusal refusal;
        std::string text;
    };
    // Most reasons print their words, then the subject, then the system's text in parentheses.
    // None prints nothing, while EmptyPath, CannotCreateProcess, NeedsWine, NoDesktopOpener and
    // Raised word theirs differently.
    const Case cases[] = {
        {{Reason::None, {}, {}}, ""},
        {{Reason::EmptyPath, {}, {}}, "文件不存在 (路径为空)"},
        {{Reason::NotFound, "/s/a.exe", "No such file"}, "文件不存在 /s/a.exe (No such file)"},
        {{Reason::NoWorkFolder, "/s/work", "Not a dir"}, "工作目录无法进入 /s/work (Not a dir)"},
        {{Reason::NoPermission, "/s/a.exe", "denied"}, "没有执行权限 /s/a.exe (denied)"},
        {{Reason::NotExecutable, "/s/a.exe", "format"}, "不是可执行的程序 /s/a.exe (format)"},
        {{Reason::BeingWritten, "/s/a.exe", "busy"}, "文件正在被写入 /s/a.exe (busy)"},
        {{Reason::CannotRun, "/s/a.exe", "odd"}, "无法执行 /s/a.exe (odd)"},
        {{Reason::CannotCreateProcess, {}, "no memory"}, "无法创建进程 (no memory)"},
        {{Reason::CannotOpen, "/dev/null", "gone"}, "无法打开 /dev/null (gone)"},
        {{Reason::NeedsWine, "/s/a.exe", "/usr/bin"},
         "需要Wine才能运行Windows程序 /s/a.exe (找不到 wine: /usr/bin)"},
        {{Reason::NoDesktopOpener, "/s/readme.txt", "xdg-open"},
         "找不到桌面打开程序 xdg-open，无法打开 /s/readme.txt"},
        {{Reason::Raised, "/s/a.exe", {}}, "启动时出错 /s/a.exe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeLaunchRefusal(c.refusal), c.text);
}

TEST(ProcessNameRuleOnLiveProcesses, FindsTheWholeNameInAnyCaseAndNothingElse) {
    StandInFolder station;
    launchStandIn(station.place("VESKCOMM.EXE", "VESKCOMM.EXE"));
    launchStandIn(station.place("veskPublicWeight.exe", "veskPublicWeight.exe"));

    struct Case {
        const char* asked;
        bool running;
    };
    const Case cases[] = {
        {"veskComm.exe", true},
        {"VESKCOMM.EXE", true},
        {" veskComm.exe", false},
        {"veskComm.exe ", false},
        {"veskComm", false},
        // Longer than the kernel's 15-character short name: found by its whole name only.
        {"veskPublicWeight.exe", true},
        {"VESKPUBLICWEIGHT.EXE", true},
        {"veskPublicWeigh", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProcessRunning(c.asked), c.running) << "asked '" << c.asked << "'";
}

// Names only this test program uses, so that a kill never reaches a process another test
// (or the station itself) runs.
std::string ownName(const std::string& stem) {
    // Drawn once per test process, so every ownName in this run shares the tag and names differ
    // from those used by other runs.
    static const std::string tag = std::to_string(std::random_device{}() % 1000000000u);
    return stem + tag + ".exe";
}

TEST(KillProcessByNameOnLiveProcesses, EndsOneOfTwoAndTheNameStillRuns) {
    StandInFolder station;
    const std::string name = ownName("veskCementCamera");
    const std::string first = station.place("a/" + name, "veskCementCamera.exe");
    const std::string second = station.place("b/" + name, "veskCementCamera.exe");
    launchStandIn(first);
    launchStandIn(second);
    const auto ids = test::processesUnder(station.path());
    ASSERT_EQ(ids.size(), 2u);

    // Records which copy the snapshot lists first, since KillProcessByName must end that one. An
    // id of 0 means neither copy was listed.
    std::int64_t firstListed = 0;
    for (const ProcessEntry& entry : systemProcesses().snapshot()) {
        if (entry.exeName == name) {
            firstListed = entry.id;
            break;
        }
    }
    ASSERT_NE(firstListed, 0);

    // After the first kill exactly one copy remains, and the name still counts as running.
    ASSERT_TRUE(KillProcessByName(name));
    ASSERT_TRUE(test::waitUntilExited(firstListed));
    EXPECT_EQ(test::processesUnder(station.path()).size(), 1u);
    EXPECT_TRUE(IsProcessRunning(name));

    // The second kill ends the other copy. With both gone, a third kill finds no match and returns
    // false.
    ASSERT_TRUE(KillProcessByName(name));
    for (const std::int64_t id : ids)
        ASSERT_TRUE(test::waitUntilExited(id));
    EXPECT_FALSE(IsProcessRunning(name));
    EXPECT_FALSE(KillProcessByName(name));
}

}  // namespace
}  // namespace vesk
