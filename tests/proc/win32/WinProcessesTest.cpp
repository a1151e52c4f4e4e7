// The Windows process port against real programs: the stand-in is a Windows executable run by
// the system (Wine here), found in the Toolhelp list and ended through its handle.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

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

// The form a program sees as its current folder: full, with the system's own letter case.
std::string fullPath(const std::string& path) {
    const std::u8string full = fs::canonical(toFsPath(path)).u8string();
    return std::string(full.begin(), full.end());
}

bool sameFolder(const std::string& a, const std::string& b) {
    return CompareStringOrdinal(toFsPath(a).wstring().c_str(), -1, toFsPath(b).wstring().c_str(),
                                -1, TRUE) == CSTR_EQUAL;
}

TEST(ProcessListing, TheSnapshotNamesThisProgramByItsExecutableFileName) {
    const auto entries = systemProcesses().snapshot();
    const auto self = std::find_if(entries.begin(), entries.end(), [](const ProcessEntry& e) {
        return e.id == static_cast<std::int64_t>(GetCurrentProcessId());
    });
    ASSERT_NE(self, entries.end());
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    EXPECT_EQ(self->exeName, fs::path(module).filename().string());
}

TEST(ProcessTermination, EndsAStartedProgramAndRefusesIdsThatNameNone) {
    test::FixedNamesLock namesToOurselves;  // runs a station program by its name
    StandInFolder station;
    const std::string program = station.place("veskAutoBelt.exe");
    ASSERT_TRUE(systemProcesses().launch(program, "", ShowMode::Normal).started);
    ASSERT_TRUE(test::waitForReport(program));
    const auto ids = test::processesRunning(program);
    ASSERT_EQ(ids.size(), 1u);

    EXPECT_TRUE(systemProcesses().terminate(ids[0]));
    EXPECT_TRUE(test::waitUntilExited(ids[0]));
    EXPECT_TRUE(test::processesRunning(program).empty());

    for (const std::int64_t id :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{std::numeric_limits<DWORD>::max()} + 1})
        EXPECT_FALSE(systemProcesses().terminate(id)) << id;
}

TEST(ProcessLaunch, StartsInTheAskedFolderWithNoArgumentsWhateverThePathHolds) {
    test::FixedNamesLock namesToOurselves;  // runs a station program by its name
    StandInFolder station;
    struct Case {
        std::string program;
        std::string workFolder;
        ShowMode mode;
    };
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
        EXPECT_TRUE(sameFolder(report->workFolder, fullPath(workFolder)))
            << report->workFolder << " vs " << workFolder;
        EXPECT_EQ(report->argc, 1) << c.program;
    }
    EXPECT_FALSE(fs::exists(station.file("hacked")));
}

TEST(ProcessLaunch, ARelativePathIsTheCallersNotTheWorkFolders) {
    test::FixedNamesLock namesToOurselves;  // runs a station program by its name
    StandInFolder station;
    const std::string program = station.place("bin/veskAutoWeight.exe");
    fs::create_directories(station.file("work"));
    {
        ScopedCurrentFolder inStation(station.path());
        const LaunchResult result =
            systemProcesses().launch("bin\\veskAutoWeight.exe", "work", ShowMode::Normal);
        ASSERT_TRUE(result.started) << describeLaunchRefusal(result.refusal);
    }
    const auto report = test::waitForReport(program);
    ASSERT_TRUE(report);
    EXPECT_TRUE(sameFolder(report->workFolder, fullPath(station.file("work"))));
}

TEST(ProcessLaunch, ReportsWhyAProgramCouldNotStart) {
    test::FixedNamesLock namesToOurselves;  // runs a station program by its name
    StandInFolder station;
    const std::string runnable = station.place("ok/nginx.exe");
    const std::string notAProgram = station.file("text/nginx.exe");
    test::writeFile(notAProgram, "just some words\r\n");
    fs::create_directories(station.file("folder.exe"));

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
        EXPECT_NE(error.find('('), std::string::npos) << "no system text: " << error;
    }
    EXPECT_TRUE(test::processesUnder(station.path()).empty());
}

TEST(ShellOpenPort, RunsAProgramInTheCurrentFolder) {
    test::FixedNamesLock namesToOurselves;  // runs a station program by its name
    StandInFolder station;
    const std::string program = station.place("bin/carCamera.exe");
    ASSERT_TRUE(systemProcesses().shellOpen(program).started);
    const auto ran = test::waitForReport(program);
    ASSERT_TRUE(ran);
    const std::u8string current = fs::current_path().u8string();
    EXPECT_TRUE(sameFolder(ran->workFolder, std::string(current.begin(), current.end())));
    EXPECT_EQ(ran->argc, 1);
    EXPECT_FALSE(systemProcesses().shellOpen(station.file("missing.exe")).started);
}

}  // namespace
}  // namespace vesk
