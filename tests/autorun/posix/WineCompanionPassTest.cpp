/*
 * Checks on POSIX that StartAll finds and starts companions the way a Linux station runs them: a
 * Windows executable through Wine, and shell scripts given .exe names. Ten quick passes must leave
 * exactly one process per program, even while Wine is still bringing the Windows program up. A
 * second test gives the process layer an empty folder and expects a launch failure naming the need
 * for Wine.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "autorun/UnitAutoRunConfig.h"
#include "platform/posix/PosixProcesses.h"
#include "proc/ProcessUtils.h"
#include "proc/StandIns.h"
#include "proc/WineSession.h"
#include "support/FakeClock.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Companions as a Linux station runs them: a Windows program through Wine and programs that
// are scripts, each found by the name the pass looks for whatever file the system runs.
class LinuxStationCompanions : public ::testing::Test {
  protected:
    // The scripts loop forever, so TearDown kills each process running one with SIGKILL; otherwise
    // they would outlive the test.
    void TearDown() override {
        for (const std::string& script : scripts_) {
            for (const std::int64_t id : test::processesNaming(script))
                kill(static_cast<pid_t>(id), SIGKILL);
        }
    }

    std::string placeWindowsProgram(const std::string& relative) {
        const std::string path = station.file(relative);
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(test::windowsStandIn(), path);
        return path;
    }
    std::string placeScript(const std::string& relative) {
        const std::string path = station.file(relative);
        fs::create_directories(fs::path(path).parent_path());
        // An endless loop keeps the script running across every pass; owner_all on the next line
        // makes it executable.
        test::writeFile(path, "#!/bin/sh\nwhile :; do sleep 1; done\n");
        fs::permissions(path, fs::perms::owner_all);
        scripts_.push_back(path);
        return path;
    }

    test::StandInFolder station;
    test::WineSession wine;
    test::FakeClock clock;

  private:
    std::vector<std::string> scripts_;
};

TEST_F(LinuxStationCompanions, EachRunsExactlyOnceOverTenPasses) {
    TAutoRunConfig config{station.path(), clock, systemProcesses()};
    const std::string weighing = placeWindowsProgram("weighing/veskAutoWeight.exe");
    // Longer than the kernel's short name, and short enough to fit it.
    const std::string gate = placeScript("gate/veskAutoDoor.exe");
    const std::string nginx = placeScript("nginx/nginx.exe");
    config.autoWeightEnable = config.autoDoorEnable = config.nginxEnable = true;
    config.autoWeightPath = weighing;
    config.autoDoorPath = gate;
    config.nginxPath = nginx;
    const std::string companions = "计量服务(veskWeight),门禁服务(veskAutoDoor),Nginx服务";

    // Close together, so that Wine is still starting the program on the next passes.
    for (int pass = 1; pass <= 10; ++pass) {
        // Only the first pass launches; every later pass must find all three running, so a slow
        // Wine start must not cause a second launch.
        EXPECT_EQ(config.StartAll(0), pass == 1) << "pass " << pass;
        EXPECT_TRUE(config.launchFailures().empty()) << config.launchFailures().front();
        if (pass == 1) {
            EXPECT_EQ(config.msgInfo(), companions + " 等意外退出已重新启动!");
        } else {
            EXPECT_EQ(config.msgInfo2(), companions + " 等正常运行中！无需重启!")
                << "pass " << pass;
        }
        for (const std::string& path : {weighing, gate, nginx})
            EXPECT_EQ(test::processesNaming(path).size(), 1u) << path << ", pass " << pass;
        // Waits 40 ms after the first pass, growing to 400 ms after the tenth, so the early passes
        // fall inside Wine's start-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(pass * 40));
    }

    // The first start in a new Wine prefix creates it first.
    const auto report = test::waitForReport(weighing, std::chrono::seconds(180));
    ASSERT_TRUE(report);
    // The work folder is the weighing folder as Wine names it, not the Linux path.
    EXPECT_EQ(report->workFolder, test::asWineSees(station.file("weighing")));
    EXPECT_EQ(report->argc, 1);
    // Once the Windows program has reported, another pass still launches nothing, and it stays at
    // one process.
    EXPECT_FALSE(config.StartAll(0));
    EXPECT_EQ(test::processesNaming(weighing).size(), 1u);
}

TEST_F(LinuxStationCompanions, AWindowsProgramWithoutWineIsAFailureThePaneShows) {
    fs::create_directories(station.file("no-wine"));
    // Given an empty folder, this process layer has no Wine to use, as the expected failure text
    // shows.
    posix::PosixProcesses withoutWine(station.file("no-wine"));
    TAutoRunConfig config{station.path(), clock, withoutWine};
    const std::string weighing = placeWindowsProgram("weighing/veskAutoWeight.exe");
    config.autoWeightEnable = true;
    config.autoWeightPath = weighing;

    // A refused launch is no restart, so StartAll returns false and msgInfo stays empty, while
    // launchFailures holds one entry that starts with the program, the reason and its path.
    EXPECT_FALSE(config.StartAll(0));
    EXPECT_EQ(config.msgInfo(), "");
    ASSERT_EQ(config.launchFailures().size(), 1u);
    EXPECT_TRUE(config.launchFailures()[0].starts_with(
        "计量服务(veskWeight)启动失败：需要Wine才能运行Windows程序 " + weighing))
        << config.launchFailures()[0];
}

}  // namespace
}  // namespace vesk
