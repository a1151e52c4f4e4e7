/*
 * Runs StartAll against real processes: each enabled companion program whose file exists and that
 * is not already running is launched. The names of launched programs go to msgInfo, those found
 * running go to msgInfo2, and launches the system refuses go to launchFailures. The fixture places
 * each program's file in its own folder under station and points config's flag and path members at
 * it through the member pointers in kCompanions. The supervisor is built over systemProcesses(),
 * so the tests inspect the processes actually running on the machine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "autorun/UnitAutoRunConfig.h"
#include "proc/StandIns.h"
#include "support/Companions.h"
#include "support/FakeClock.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The summaries for all six programs launched and all six found running, in the fixed order:
// weighing, gate, monitoring centre, belt, Nginx, camera.
const std::string allLaunched =
    "计量服务(veskWeight),门禁服务(veskAutoDoor),监控中心服务(veskMonitorCentor),"
    "流量秤服务(veskAutoBelt),Nginx服务,CarCamera服务 等意外退出已重新启动!";
const std::string allRunning =
    "计量服务(veskWeight),门禁服务(veskAutoDoor),监控中心服务(veskMonitorCentor),"
    "流量秤服务(veskAutoBelt),Nginx服务,CarCamera服务 等正常运行中！无需重启!";

using Program = test::Companion;
// In this table, index 0 is the weighing program, 1 the gate, 3 the belt, 4 Nginx and 5 the
// camera, as the expected summaries below show.
constexpr const auto& programs = test::kCompanions;

class CompanionPass : public ::testing::Test {
  protected:
    // Installs the program's stand-in in a folder of its own and enables it there.
    std::string enable(const Program& program, const std::string& fileName = "") {
        // Each program gets a folder named after its exeName, so the launch work folder can be
        // checked per program; fileName only changes the name of the file inside that folder.
        const std::string path = station.place(std::string("programs/") + program.exeName + "/" +
                                                   (fileName.empty() ? program.exeName : fileName),
                                               program.exeName);
        // Member pointers select this program's flag and path in config, so one helper serves all
        // six programs.
        config.*program.enabled = true;
        config.*program.path = path;
        return path;
    }
    void enableAll() {
        for (const Program& program : programs)
            enable(program);
    }
    // A copy of the program started by hand from somewhere else, as an operator might.
    void startElsewhere(const std::string& fileName, const std::string& builtName) {
        const std::string path = station.place("elsewhere/" + fileName, builtName);
        ASSERT_TRUE(systemProcesses().launch(path, "", ShowMode::Normal).started);
    }
    // Counts the processes running the file at exactly this path, which tells a launched copy
    // apart from one started elsewhere.
    std::size_t runningFrom(const std::string& path) { return test::processesRunning(path).size(); }

    test::StandInFolder station;
    test::FakeClock clock;
    // Declared after station and clock, which it takes by reference, so both are built first.
    TAutoRunConfig config{station.path(), clock, systemProcesses()};
};

// The files exist but every flag is off. StartAll returns false when it launched nothing, and both
// summaries stay empty.
TEST_F(CompanionPass, NothingEnabledLaunchesNothing) {
    enableAll();
    for (const Program& program : programs)
        config.*program.enabled = false;

    EXPECT_FALSE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_EQ(config.msgInfo2(), "");
    EXPECT_TRUE(test::processesUnder(station.path()).empty());
}

TEST_F(CompanionPass, LaunchesAStoppedProgramFromItsOwnFolderWithNoArguments) {
    const std::string path = enable(programs[0]);
    // Blanks and a tab around the path are trimmed before launching.
    config.autoWeightPath = "  " + path + " \t";

    EXPECT_TRUE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "计量服务(veskWeight) 等意外退出已重新启动!");
    EXPECT_EQ(config.msgInfo2(), "");
    EXPECT_TRUE(config.launchFailures().empty());
    const auto report = test::waitForReport(path);
    ASSERT_TRUE(report);
    // The program starts in its own folder, and argc of 1 means it got no arguments.
    EXPECT_EQ(report->workFolder, fs::canonical(fs::path(path).parent_path()).string());
    EXPECT_EQ(report->argc, 1);
}

TEST_F(CompanionPass, LaunchesEveryProgramOnceThenFindsThemAllRunning) {
    enableAll();

    EXPECT_TRUE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), allLaunched);
    EXPECT_EQ(config.msgInfo2(), "");

    // The second pass finds all six running, launches nothing and returns false; exactly one
    // process runs from each path.
    EXPECT_FALSE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_EQ(config.msgInfo2(), allRunning);
    for (const Program& program : programs)
        EXPECT_EQ(runningFrom(config.*program.path), 1u) << program.exeName;
}

// A running process counts by its file name, not its folder, so the weighing copy started
// elsewhere prevents a launch while the gate program is started.
TEST_F(CompanionPass, ProgramRunningFromAnotherFolderCountsAndTheOtherIsLaunched) {
    const std::string weighing = enable(programs[0]);
    const std::string gate = enable(programs[1]);
    startElsewhere("veskAutoWeight.exe", "veskAutoWeight.exe");

    EXPECT_TRUE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "门禁服务(veskAutoDoor) 等意外退出已重新启动!");
    EXPECT_EQ(config.msgInfo2(), "计量服务(veskWeight) 等正常运行中！无需重启!");
    EXPECT_EQ(runningFrom(weighing), 0u);
    EXPECT_EQ(runningFrom(gate), 1u);
}

// The name check ignores letter case, so NGINX.EXE counts as the Nginx program.
TEST_F(CompanionPass, NameInOtherLetterCaseCountsAsRunning) {
    const std::string nginx = enable(programs[4]);
    startElsewhere("NGINX.EXE", "NGINX.EXE");

    EXPECT_FALSE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_EQ(config.msgInfo2(), "Nginx服务 等正常运行中！无需重启!");
    EXPECT_EQ(runningFrom(nginx), 0u);
}

// The running check looks for the program's own exe name, so a file with another name is never
// seen running and each pass starts one more copy (two after two passes).
TEST_F(CompanionPass, AFileNotNamedAsTheProgramIsLaunchedAgainOnEveryPass) {
    const std::string copy = enable(programs[3], "veskAutoBelt-copy.exe");

    EXPECT_TRUE(config.StartAll(0));
    EXPECT_TRUE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "流量秤服务(veskAutoBelt) 等意外退出已重新启动!");
    EXPECT_EQ(runningFrom(copy), 2u);
}

// Mode 2 selects weighing, 4 the monitoring centre, 11 Nginx and 99 the camera; 1, 6 and 100
// select none of them; a negative mode selects all. killAll after each case means the next one
// starts with nothing running.
TEST_F(CompanionPass, ModeSelectsOneProgramByCodeOrAllAtZeroAndBelow) {
    enableAll();
    struct Case {
        int mode;
        std::string launched;
    };
    const Case cases[] = {
        {1, ""},
        {6, ""},
        {100, ""},
        {2, "计量服务(veskWeight) 等意外退出已重新启动!"},
        {4, "监控中心服务(veskMonitorCentor) 等意外退出已重新启动!"},
        {11, "Nginx服务 等意外退出已重新启动!"},
        {99, "CarCamera服务 等意外退出已重新启动!"},
        {-1, allLaunched},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config.StartAll(c.mode), !c.launched.empty()) << "mode " << c.mode;
        EXPECT_EQ(config.msgInfo(), c.launched) << "mode " << c.mode;
        EXPECT_EQ(config.msgInfo2(), "") << "mode " << c.mode;
        station.killAll();
    }
}

// An empty path, a blank path, a folder and a missing file are all skipped without a launch, a
// summary entry or a failure.
TEST_F(CompanionPass, EnabledProgramWithoutAFileIsSkippedSilently) {
    enableAll();
    config.autoWeightPath = "";
    config.autoDoorPath = " \t ";
    config.monitorCentorPath = fs::path(config.monitorCentorPath).parent_path().string();
    config.autoBeltPath += ".missing";
    config.nginxEnable = false;
    config.carCameraEnable = false;

    EXPECT_FALSE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_EQ(config.msgInfo2(), "");
    EXPECT_TRUE(config.launchFailures().empty());
    EXPECT_TRUE(test::processesUnder(station.path()).empty());
}

// A file that is not a program is reported in launchFailures as name, reason and path, and is not
// counted as restarted.
TEST_F(CompanionPass, ALaunchTheSystemRefusesIsAFailureNotARestart) {
    const std::string nginx = enable(programs[4]);
    enable(programs[5]);
    test::writeFile(nginx, "not a program\r\n");

    EXPECT_TRUE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "CarCamera服务 等意外退出已重新启动!");
    ASSERT_EQ(config.launchFailures().size(), 1u);
    EXPECT_TRUE(
        config.launchFailures()[0].starts_with("Nginx服务启动失败：不是可执行的程序 " + nginx))
        << config.launchFailures()[0];

    // Only the refused one left to start: nothing was launched.
    EXPECT_FALSE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "");
    EXPECT_EQ(config.msgInfo2(), "CarCamera服务 等正常运行中！无需重启!");
    EXPECT_EQ(config.launchFailures().size(), 1u);

    // Putting a real program back at the Nginx path lets the next pass launch it and empties
    // launchFailures, which therefore reflects only the latest pass.
    station.place(std::string("programs/") + programs[4].exeName + "/" + programs[4].exeName,
                  programs[4].exeName);
    EXPECT_TRUE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "Nginx服务 等意外退出已重新启动!");
    EXPECT_TRUE(config.launchFailures().empty());
    EXPECT_EQ(runningFrom(nginx), 1u);
}

}  // namespace
}  // namespace vesk
