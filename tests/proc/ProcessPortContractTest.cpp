// What every system's process port does, against real programs: copies of the stand-in,
// launched, found in the system's process list and ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "proc/ProcessUtils.h"
#include "proc/StandIns.h"
#include "support/ScopedCurrentFolder.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::ScopedCurrentFolder;
using test::StandInFolder;

// Finds this process by id first and only then compares names, so other processes with the same
// executable name cannot satisfy the check.
TEST(ProcessListing, TheSnapshotNamesThisProgramByItsExecutableFileName) {
    const ProcessEntry self = test::ownProcess();
    const auto entries = systemProcesses().snapshot();
    const auto listed =
        std::find_if(entries.begin(), entries.end(),
                     [&](const ProcessEntry& entry) { return entry.id == self.id; });
    ASSERT_NE(listed, entries.end());
    EXPECT_EQ(listed->exeName, self.exeName);
}

TEST(ProcessTermination, EndsAStartedProgramAndRefusesIdsThatNameNone) {
    StandInFolder station;
    const std::string program = station.place("veskAutoBelt.exe");
    ASSERT_TRUE(systemProcesses().launch(program, "", ShowMode::Normal).started);
    ASSERT_TRUE(test::waitForReport(program));
    const auto ids = test::processesRunning(program);
    ASSERT_EQ(ids.size(), 1u);

    EXPECT_TRUE(systemProcesses().terminate(ids[0]));
    EXPECT_TRUE(test::waitUntilExited(ids[0]));
    EXPECT_TRUE(test::processesRunning(program).empty());

    // The port must return false for 0, -1 and an id above any live process. -1 matters because
    // POSIX kill reads it as every process the caller may signal.
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, test::idBeyondAnyProcess()})
        EXPECT_FALSE(systemProcesses().terminate(id)) << id;
}

TEST(ProcessLaunch, StartsInTheAskedFolderWithNoArgumentsWhateverThePathHolds) {
    StandInFolder station;
    struct Case {
        std::string program;
        std::string workFolder;
        ShowMode mode;  // means nothing to some systems, but never fails a launch
    };
    // The second case puts shell separators, quotes and parentheses in both the program path and
    // the folder. The check after the loop shows that none of it was run as a command.
    const Case cases[] = {
        {"bin/veskAutoWeight.exe", "work", ShowMode::Hidden},
        {"Station dir; & echo hacked/it's a copy (1).exe", "Station dir; & echo hacked",
         ShowMode::Normal},
        {"称重站/veskAutoDoor.exe", "称重站", ShowMode::Normal},
    };
    for (const Case& c : cases) {
        const std::string program = station.place(c.program);
        const std::string workFolder = station.file(c.workFolder);
        fs::create_directories(toFsPath(workFolder));
        const LaunchResult result = systemProcesses().launch(program, workFolder, c.mode);
        ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
        EXPECT_EQ(result.refusal.reason, LaunchRefusal::Reason::None);
        const auto report = test::waitForReport(program);
        ASSERT_TRUE(report) << c.program;
        EXPECT_TRUE(test::sameFolder(report->workFolder, workFolder))
            << report->workFolder << " vs " << workFolder;
        // An argc of 1 means the program received only its own name, so nothing in the path was
        // split into extra arguments.
        EXPECT_EQ(report->argc, 1) << c.program;
    }
    EXPECT_FALSE(fs::exists(toFsPath(station.file("hacked"))));
}

TEST(ProcessLaunch, ARelativePathIsTheCallersNotTheWorkFolders) {
    StandInFolder station;
    const std::string program = station.place("bin/veskAutoWeight.exe");
    fs::create_directories(toFsPath(station.file("work")));
    const std::string relative = (fs::path("bin") / "veskAutoWeight.exe").string();
    {
        ScopedCurrentFolder inStation(station.path());
        // Both "bin/..." and the work folder "work" are relative. They are resolved against the
        // current folder set by the guard, which is the station folder.
        const LaunchResult result = systemProcesses().launch(relative, "work", ShowMode::Normal);
        ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
    }
    const auto report = test::waitForReport(program);
    ASSERT_TRUE(report);
    EXPECT_TRUE(test::sameFolder(report->workFolder, station.file("work")));
}

TEST(ProcessLaunch, ReportsWhyAProgramCouldNotStart) {
    StandInFolder station;
    const std::string runnable = station.place("ok/nginx.exe");
    const std::string notAProgram = station.file("text/nginx.exe");
    test::writeFile(notAProgram, "just some words\n");
    // Marks the text file executable for its owner, so its refusal comes from its content and not
    // from missing permissions.
    fs::permissions(toFsPath(notAProgram), fs::perms::owner_all);
    // A folder with a program's name is expected to be refused as lacking execute permission.
    fs::create_directories(toFsPath(station.file("folder.exe")));

    struct Case {
        std::string path;
        std::string workFolder;
        std::string reason;
    };
    const Case cases[] = {
        {station.file("missing/nginx.exe"), "", "文件不存在 " + station.file("missing/nginx.exe")},
        {"", "", "文件不存在"},
        {notAProgram, "", "不是可执行的程序 " + notAProgram},
        {station.file("folder.exe"), "", "没有执行权限 " + station.file("folder.exe")},
        {runnable, station.file("nowhere"), "工作目录无法进入 " + station.file("nowhere")},
    };
    for (const Case& c : cases) {
        const LaunchResult result =
            systemProcesses().launch(c.path, c.workFolder, ShowMode::Normal);
        EXPECT_FALSE(result.started) << c.path;
        const std::string error = describeLaunchRefusal(result.refusal);
        EXPECT_NE(error.find(c.reason), std::string::npos)
            << "got '" << error << "', expected '" << c.reason << "'";
        // Each message must also carry the system's own text, which the wording puts in
        // parentheses.
        EXPECT_NE(error.find('('), std::string::npos) << "no system text: " << error;
    }
    // No refused launch may leave a process running under the station folder.
    EXPECT_TRUE(test::processesUnder(station.path()).empty());
}

TEST(ShellOpenPort, RunsAProgramInTheCurrentFolder) {
    StandInFolder station;
    const std::string program = station.place("bin/carCamera.exe");
    ASSERT_TRUE(systemProcesses().shellOpen(program).started);
    const auto ran = test::waitForReport(program);
    ASSERT_TRUE(ran);
    // Goes through u8string so a non-ASCII current folder survives the conversion to std::string
    // before the comparison.
    const std::u8string current = fs::current_path().u8string();
    EXPECT_TRUE(test::sameFolder(ran->workFolder, std::string(current.begin(), current.end())));
    EXPECT_EQ(ran->argc, 1);
}

}  // namespace
}  // namespace vesk
