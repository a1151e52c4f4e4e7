/*
 * Drives the station window through the fixture's fake view, timers, pump and processes. The tests
 * cover start-up with and without a tray, a failed start, hand-over to a running copy, closing
 * after Exit, restore and activation, and the log-keeping setting. Each test checks what the view
 * records and which lines the startup log gains.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SupervisionFixture.h"
#include "app/StationStart.h"
#include "app/StationVersion.h"
#include "app/UFrmVeskCommStartup.h"
#include "autorun/UnitAutoRunConfig.h"
#include "log/DailyLog.h"
#include "settings/UMyUtils.h"
#include "support/FakeClock.h"
#include "support/FormFakes.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

namespace vesk::test {
namespace {

using FormWindowTest = FormFixture;

// The build text followed by the configuration summary prefix. Start-up puts it both in the status
// pane and as the first log line.
const std::string kSummaryLine = std::string(kStationBuildText) + "读取配置成功 - ";

TEST_F(FormWindowTest, StartUpRunsItsStepsAndLeavesTheWindowHidden) {
    form->FormCreate();
    EXPECT_EQ(view.versionText, kStationBuildText);
    EXPECT_EQ(view.statusTime, " 2024-09-14 08:05  软件打开时间");
    EXPECT_TRUE(view.closeBoxDisabled);
    EXPECT_TRUE(view.trayIcon);
    EXPECT_FALSE(view.windowShown);
    EXPECT_TRUE(view.activityPageSelected);
    ASSERT_TRUE(AutoRunConfig);
    EXPECT_EQ(view.paneTexts(),
              (std::vector<std::string>{"开启定时服务！重启成功！需30秒 ", kSummaryLine}));
    EXPECT_TRUE(minuteTimer.enabled());
    // Only the minute timer runs after start-up, and the weight timer stays off.
    EXPECT_FALSE(weightTimer.enabled());
    EXPECT_EQ(form->executablePaths().commExePath(), station.file("veskComm.exe"));
    EXPECT_EQ(startupLog(), (std::vector<std::string>{kSummaryLine, "启动定时服务 --- 30秒 ",
                                                      "开启定时服务！重启成功！需30秒 "}));
}

TEST_F(FormWindowTest, AnErrorEndsStartUpInAMessageBoxAndSupervisionNeverStarts) {
    view.failTrayIconAdd = "tray refused";
    form->FormCreate();
    EXPECT_EQ(view.messageBoxes, std::vector<std::string>{"tray refused"});
    EXPECT_EQ(view.versionText, kStationBuildText);
    // The failure stops start-up before the configuration is made, before the timers start and
    // before anything is logged.
    EXPECT_FALSE(AutoRunConfig);
    EXPECT_FALSE(minuteTimer.enabled());
    EXPECT_TRUE(view.pane.empty());
    EXPECT_TRUE(startupLog().empty());

    // The window is still there; saving without a configuration is refused, not a crash.
    form->BtnSaveAutoConfigClick();
    EXPECT_EQ(view.messageBoxes.back(), "配置未加载，无法保存！");
}

TEST_F(FormWindowTest, WithoutATrayTheWindowStaysOnScreenAndTheLogSaysWhy) {
    // Passing false means there is no tray, so the window must stay on screen instead of hiding
    // with no way back.
    form->StartUp(false);
    EXPECT_TRUE(view.windowShown);
    EXPECT_TRUE(form->isVisible());
    const std::vector<std::string> log = startupLog();
    ASSERT_GE(log.size(), 2u);
    // The second-to-last line explains the missing tray, and the first-show line follows it.
    EXPECT_EQ(log[log.size() - 2],
              "系统托盘不可用：主界面保持显示；隐藏后再次启动本程序即可重新打开主界面");
    EXPECT_EQ(log.back(), "显示定时服务 --- 首次打开窗体 ");
}

// A restarted Explorer forgets every icon: the station puts its own back while it supervises,
// and never after Exit.
TEST_F(FormWindowTest, ARecreatedTrayGetsTheIconBackOnlyWhileSupervising) {
    form->StartUp(true);
    EXPECT_FALSE(view.windowShown);
    view.trayIcon = false;  // forgotten by the new tray
    form->WMTaskbarCreated();
    EXPECT_TRUE(view.trayIcon);

    // N3Click is Exit, and after it the icon is not put back.
    form->N3Click();
    form->WMTaskbarCreated();
    EXPECT_FALSE(view.trayIcon);
}

// A lock with a fixed state and error text, so that startRoleFor can be fed each state in turn.
class FakeInstanceLock : public InstanceLock {
  public:
    FakeInstanceLock(InstanceLockState state, std::string error)
        : state_(state), error_(std::move(error)) {}
    InstanceLockState state() const override { return state_; }
    const std::string& error() const override { return error_; }

  private:
    InstanceLockState state_;
    std::string error_;
};

TEST_F(FormWindowTest, OnlyALockHeldByAnotherCopyHandsTheStartOver) {
    struct Case {
        InstanceLockState state;
        StartRole role;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {InstanceLockState::Acquired, StartRole::RunAsFirstCopy, {}},
        {InstanceLockState::HeldByAnother, StartRole::HandOverToRunningCopy, {}},
        {InstanceLockState::Unavailable,
         StartRole::RunAsFirstCopy,
         {"实例锁不可用，按首个实例运行：no runtime folder"}},
    };
    for (const Case& c : cases) {
        // Counting from the lines already logged keeps each case to the lines that its own call
        // adds.
        const std::size_t linesBefore = startupLog().size();
        EXPECT_EQ(startRoleFor(FakeInstanceLock(c.state, "no runtime folder")), c.role);
        const std::vector<std::string> log = startupLog();
        EXPECT_EQ(std::vector<std::string>(log.begin() + linesBefore, log.end()), c.log);
    }
}

TEST_F(FormWindowTest, AllowedCloseStopsTheTimersWaitsAndLogs) {
    form->FormCreate();
    // Before Exit, a close is refused and the minute timer keeps running.
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_TRUE(minuteTimer.enabled());

    // Exit asks to quit, removes the tray icon and frees the configuration, and after that closing
    // is allowed.
    form->N3Click();
    EXPECT_TRUE(view.quitRequested);
    EXPECT_FALSE(view.trayIcon);
    EXPECT_FALSE(AutoRunConfig);
    ASSERT_TRUE(form->FormCloseQuery());
    form->FormClose();
    EXPECT_FALSE(minuteTimer.enabled());
    // FormClose waits once, for 3000, before it logs the closing line.
    EXPECT_EQ(pump.waits, std::vector<int>{3000});
    EXPECT_EQ(startupLog().back(), "关闭定时服务 --- 30秒 ");
}

TEST_F(FormWindowTest, RestoreRequestRestoresOnlyAMinimisedWindow) {
    form->FormCreate();
    // A window that is not minimised is only brought to the front.
    form->WMRestoreApp();
    EXPECT_EQ(view.restoreCalls, 0);
    EXPECT_EQ(view.bringToFrontCalls, 1);
    view.minimised = true;
    // A minimised window is restored instead, with no further bring-to-front and without being
    // marked as shown.
    form->WMRestoreApp();
    EXPECT_EQ(view.restoreCalls, 1);
    EXPECT_EQ(view.bringToFrontCalls, 1);
    EXPECT_FALSE(view.windowShown);
}

// An activation counts as a show from outside only while the window is on screen: the tray menu
// makes the hidden window the foreground window first, and that must neither show it nor take
// the first-show lines from the operator's first real show.
TEST_F(FormWindowTest, OnlyAnActivationOnScreenIsAShowFromOutside) {
    const std::string activated = "显示定时服务 --- 首次激活窗体 ";
    const std::string opened = "显示定时服务 --- 首次打开窗体 ";
    const struct {
        const char* name;
        bool onScreen;
        std::vector<std::string> afterActivation;
        std::vector<std::string> afterMenuShow;
    } rows[] = {
        {"hidden, before the tray menu", false, {}, {opened}},
        {"put on screen by a second start", true, {activated, opened}, {activated, opened}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh window on the same fakes, so it starts with its first-show lines
        // still unused.
        form = std::make_unique<TFrmVeskCommStartup>(FormPorts{
            view, minuteTimer, weightTimer, pump, processes, http, clock, station.path()});
        form->FormCreate();
        const auto before = startupLog().size();
        const auto newLines = [&] {
            const auto lines = startupLog();
            return std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end());
        };
        // Sets whether the window is on screen before the activation, as the tray menu or a second
        // start would leave it.
        view.windowShown = row.onScreen;

        form->FormActivate();
        EXPECT_EQ(newLines(), row.afterActivation);
        EXPECT_EQ(form->isVisible(), row.onScreen);
        EXPECT_EQ(view.windowShown, row.onScreen);

        form->N1Click();
        // Lines are counted from before the activation. For the on-screen row the menu show adds
        // nothing, because the first-show lines were already taken.
        EXPECT_EQ(newLines(), row.afterMenuShow);
        EXPECT_TRUE(view.windowShown);
        // Frees the global configuration that FormCreate built, before the next row builds its
        // own.
        FreeAutoRunConfig();
    }
}

TEST_F(FormWindowTest, OldWeightLogsGoAtStartUpAndOnTheFirstTickOfEachDay) {
    const std::string ini = station.file("bin/AutoRunConfig.ini");
    // With 30 days kept, the older log falls outside the limit at start-up and the newer one
    // stays.
    writeFile(ini, "[Log]\r\nKeepDays=30\r\n");
    const std::string oldest = station.file("Log/Debug/2024-08/14/veskCommLogStartup_20240814.txt");
    const std::string older = station.file("Log/Debug/2024-08/15/veskCommLogStartup_20240815.txt");
    writeFile(oldest, "line\r\n");
    writeFile(older, "line\r\n");

    form->FormCreate();
    EXPECT_FALSE(std::filesystem::exists(oldest));
    EXPECT_TRUE(std::filesystem::exists(older));
    EXPECT_TRUE(anyHolds(startupLog(), "删除过期日志文件: " + oldest));

    // Cleanup runs once per day, so a file written again on the same day survives the next tick.
    form->minuteTimerTimer();  // the same day: nothing more to do
    writeFile(oldest, "line\r\n");
    form->minuteTimerTimer();
    EXPECT_TRUE(std::filesystem::exists(oldest));

    // The first tick of the next day removes both logs, because the newer one is now outside the
    // 30 days too.
    clock.set({2024, 9, 15, 0, 0, 20, 0});
    form->minuteTimerTimer();
    EXPECT_FALSE(std::filesystem::exists(oldest));
    EXPECT_FALSE(std::filesystem::exists(older));

    form->BtnSaveAutoConfigClick();  // Save keeps the setting as the station wrote it
    EXPECT_NE(readFile(ini).find("[Log]\r\nKeepDays=30\r\n"), std::string::npos);
}

TEST_F(FormWindowTest, AnUnusableKeepDaysIsLoggedAndTheDefaultKept) {
    const struct {
        const char* value;
        int days;
        bool logged;
    } rows[] = {{"abc", 366, true}, {"-5", 366, true}, {" 0 ", 0, false}, {"", 366, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        TempDir rowStation;
        // Each row gets its own station folder and log, so the logged check sees only that row's
        // lines.
        InitLogPaths(rowStation.path(), clock);
        // The section and key are written in lower case, so the setting must be read without
        // regard to case.
        writeFile(rowStation.file("bin/AutoRunConfig.ini"),
                  std::string("[log]\r\nkeepdays=") + row.value + "\r\n");
        TFrmVeskCommStartup window(FormPorts{view, minuteTimer, weightTimer, pump, processes, http,
                                             clock, rowStation.path()});
        window.FormCreate();
        ASSERT_TRUE(AutoRunConfig);
        EXPECT_EQ(AutoRunConfig->logKeepDays, row.days);
        EXPECT_EQ(
            anyHolds(logTexts(rowStation.path(), "veskCommStartup"),
                     std::string("日志保留天数设置无效(KeepDays=") + row.value + ")，按366天保留"),
            row.logged);
    }
    // Points the log back at the fixture's station for the rest of the fixture.
    InitLogPaths(station.path(), clock);
}

}  // namespace
}  // namespace vesk::test
