/*
 * The main window's core. It owns the ports and builds the pane, launcher, paths, manual control,
 * poller and watchdog, handing each references to the ports and the helpers it works with, then
 * forwards timer ticks and buttons to them. FormCreate shows the version, adds the tray icon,
 * resolves paths, loads the auto-run configuration, prunes logs and starts the minute timer. The
 * flags visible_, firstShowPending_, trayIconWanted_ and exiting_ track window and tray state: a
 * close only hides the window until N3Click sets exiting_. Settings are checked row by row before
 * the configuration is written.
 */
#include "app/UFrmVeskCommStartup.h"

#include <exception>

#include "app/StationVersion.h"
#include "autorun/UnitAutoRunConfig.h"
#include "log/DailyLog.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "proc/ProcessUtils.h"

namespace vesk {

namespace {

void writeAlways(const std::string& text) {
    WriteLogEx(text, kStartupLogCategory, true);
}

// The base-class assignment copies the companion switches; the two comm switches belong only to
// AutoStartPage and are copied by hand.
AutoStartPage pageFrom(const TAutoRunConfig& config) {
    AutoStartPage page;
    static_cast<CompanionSwitches&>(page) = config;
    page.commEnable = config.commEnable;
    page.commTimer = config.commTimer;
    return page;
}

// Takes one row over into the configuration; the message of the failing check otherwise.
const char* takeOver(const CompanionProgram& row, const AutoStartPage& page,
                     TAutoRunConfig& config) {
    // row.path and row.enabled are member pointers, so one function serves every row; the path is
    // trimmed before checking and storing.
    const std::string path = trimText(page.*row.path);
    // Only an enabled row is checked; a disabled row is stored with whatever path it has, even
    // empty or missing.
    if (page.*row.enabled) {
        if (path.empty())
            return row.emptyPathMessage;
        if (!fileExists(path))
            return row.missingPathMessage;
    }
    // Reached only when the checks pass, so switch and path are taken over together.
    config.*row.enabled = page.*row.enabled;
    config.*row.path = path;
    return nullptr;
}

}  // namespace

TFrmVeskCommStartup::TFrmVeskCommStartup(FormPorts ports)
    : ports_(std::move(ports)),
      pane_(ports_.view, ports_.clock),
      launcher_(ports_.processes, ports_.clock, figures_),
      paths_(ports_.exeFolder),
      control_(ports_, pane_, launcher_, paths_),
      poller_(ports_, exiting_, pane_, launcher_, control_, figures_),
      watchdog_(ports_, exiting_, pane_, launcher_, paths_, poller_, figures_) {}

TFrmVeskCommStartup::~TFrmVeskCommStartup() = default;

void TFrmVeskCommStartup::FormCreate() {
    MainWindowView& view = ports_.view;
    try {
        const std::string versionText = kStationBuildText;
        view.setVersionText(versionText);
        view.setStatusTime(formatLocalTime(ports_.clock.now(), " yyyy-MM-dd HH:mm ") +
                           " 软件打开时间");
        // Logging is on before any line is written below.
        LogEnabled = true;
        exiting_ = false;
        view.disableCloseBox();
        // Lets the first display log once, whether it comes through FormShow or FormActivate.
        firstShowPending_ = true;
        showTrayIcon();
        SetUpExecutablePaths();
        // The configuration must exist before the settings page is filled and before the minute
        // tick, which dereferences it.
        CreateAutoRunConfig(ports_.exeFolder, ports_.clock, ports_.processes);
        view.fillSettingsPage(pageFrom(*AutoRunConfig));
        ShowMsg(versionText + "读取配置成功 - " + AutoRunConfig->msgInfo());
        if (!AutoRunConfig->logKeepDaysProblem().empty())
            writeAlways(AutoRunConfig->logKeepDaysProblem());
        watchdog_.pruneOldLogs();
        view.selectActivityPage();
        writeAlways("启动定时服务 --- 30秒 ");
        // Weight polling starts off with a zero count and caption; the minute tick switches it on
        // later.
        ports_.weightTimer.Tag = 0;
        ports_.weightTimer.setEnabled(false);
        view.setWeightCaption("0 Kg");
        ports_.minuteTimer.Tag = 0;
        ports_.minuteTimer.setEnabled(true);
        // Sets the service buttons to the running state and shows the startup message.
        BtnOpenCommClick();
    } catch (const std::exception& error) {
        view.showMessageBox(error.what());
    } catch (...) {
        view.showMessageBox("启动时发生未知错误");
    }
}

void TFrmVeskCommStartup::StartUp(bool trayAvailable) {
    FormCreate();
    // Without a tray the window is shown at once, so the operator still has a way back to it.
    if (trayAvailable)
        return;
    writeAlways("系统托盘不可用：主界面保持显示；隐藏后再次启动本程序即可重新打开主界面");
    N1Click();
}

void TFrmVeskCommStartup::showTrayIcon() {
    // trayIconWanted_ lets WMTaskbarCreated put the icon back after the taskbar is rebuilt; the
    // add result is ignored.
    trayIconWanted_ = true;
    ports_.view.addTrayIcon();
}

void TFrmVeskCommStartup::removeTrayIcon() {
    trayIconWanted_ = false;
    ports_.view.removeTrayIcon();
}

void TFrmVeskCommStartup::WMTaskbarCreated() {
    if (trayIconWanted_)
        ports_.view.addTrayIcon();
}

// Setting the form's own visible flag puts the window on screen and runs FormShow.
void TFrmVeskCommStartup::setVisibleFlag() {
    // Already visible: no second showWindow or FormShow.
    if (visible_)
        return;
    visible_ = true;
    ports_.view.showWindow();
    FormShow();
}

void TFrmVeskCommStartup::hideToTray() {
    // Clearing the flag lets the next show call showWindow and FormShow again.
    visible_ = false;
    ports_.view.hideWindow();
}

void TFrmVeskCommStartup::showFromTray(bool restore) {
    setVisibleFlag();
    // Needed because FormCloseQuery hides the window without clearing visible_, so setVisibleFlag
    // alone would leave it hidden.
    ports_.view.showWindow();
    if (restore)
        ports_.view.restoreWindow();
    ports_.view.bringToFront();
}

void TFrmVeskCommStartup::FormShow() {
    // Only the first display is logged.
    if (!firstShowPending_)
        return;
    firstShowPending_ = false;
    writeAlways("显示定时服务 --- 首次打开窗体 ");
}

void TFrmVeskCommStartup::FormActivate() {
    // Put on screen from outside (a second start) before the operator ever opened it. The
    // hidden window is also activated before the tray menu opens (the menu needs its owner in
    // the foreground); that is no show and must not put the window on screen.
    if (visible_ || !firstShowPending_ || !ports_.view.isOnScreen())
        return;
    writeAlways("显示定时服务 --- 首次激活窗体 ");
    setVisibleFlag();
}

bool TFrmVeskCommStartup::FormCloseQuery() {
    if (!exiting_) {
        // A close, a log-off or a shut-down never ends supervision: the window retreats.
        showTrayIcon();
        ports_.view.hideWindow();
    }
    // False refuses the close; only after N3Click does it go through.
    return exiting_;
}

void TFrmVeskCommStartup::FormClose() {
    ports_.minuteTimer.setEnabled(false);
    ports_.weightTimer.setEnabled(false);
    // Both timers stop first, then a 3 s wait before the closing log line.
    ports_.pump.blockingWait(3000);
    writeAlways("关闭定时服务 --- 30秒 ");
}

void TFrmVeskCommStartup::N1Click() {
    showFromTray(false);
}

void TFrmVeskCommStartup::N2Click() {
    hideToTray();
}

void TFrmVeskCommStartup::N3Click() {
    // No question and no log line; the supervised programs keep running on their own.
    removeTrayIcon();
    // exiting_ is set before the configuration is freed, so a late minute tick or close query sees
    // it first.
    exiting_ = true;
    ports_.minuteTimer.setEnabled(false);
    ports_.weightTimer.setEnabled(false);
    FreeAutoRunConfig();
    ports_.view.quitApplication();
}

void TFrmVeskCommStartup::BtnMIniClick() {
    hideToTray();
}

void TFrmVeskCommStartup::edt_weightValueClick() {
    // Opens the Log/Debug folder inside the station folder.
    ShellOpen(joinPath(joinPath(ports_.exeFolder, "Log"), "Debug"), ports_.processes);
}

void TFrmVeskCommStartup::WMTrayIcon(TrayMouse event) {
    switch (event) {
        case TrayMouse::LeftDown:
            // A single left press hides the window; a double click shows and restores it.
            hideToTray();
            break;
        case TrayMouse::LeftDoubleClick:
            showFromTray(true);
            break;
        case TrayMouse::RightDown:
            ports_.view.popupTrayMenuAtCursor();
            break;
        case TrayMouse::Other:
            break;
    }
}

bool TFrmVeskCommStartup::WMSysCommandMinimise() {
    // A minimise becomes a hide to the tray; the icon is added again first.
    showTrayIcon();
    hideToTray();
    return true;
}

void TFrmVeskCommStartup::WMRestoreApp() {
    // A minimised window is restored; otherwise it is only brought forward.
    if (ports_.view.isMinimised())
        ports_.view.restoreWindow();
    else
        ports_.view.bringToFront();
}

void TFrmVeskCommStartup::BtnSaveAutoConfigClick() {
    MainWindowView& view = ports_.view;
    if (!AutoRunConfig) {
        view.showMessageBox("配置未加载，无法保存！");
        return;
    }
    TAutoRunConfig& config = *AutoRunConfig;
    const AutoStartPage page = view.readSettingsPage();
    // The comm service must sit in the station folder itself, whatever prefix the site sets; this
    // is checked before anything changes.
    if (page.commEnable && !fileExists(joinPath(ports_.exeFolder, "veskComm.exe"))) {
        view.showMessageBox("veskComm不存在！");
        return;
    }
    // The comm switches, and every row before a failing one, are already in the in-memory
    // configuration when a later row fails; the file is written only when all rows pass.
    config.commEnable = page.commEnable;
    config.commTimer = page.commTimer;
    for (const CompanionProgram& row : kCompanionPrograms) {
        // Stops at the first failing row and shows its message.
        if (const char* failure = takeOver(row, page, config)) {
            view.showMessageBox(failure);
            return;
        }
    }
    const bool written = config.WriteConfig(0);
    // A write that did not reach the file must not read as a success to the operator.
    if (!written || !config.lastWriteError().empty()) {
        // The write error is preferred; without one, the message names the ini path.
        const std::string why = config.lastWriteError().empty() ? config.iniPath() + " 写入失败"
                                                                : config.lastWriteError();
        ShowMsg("更新配置失败：" + why);
        return;
    }
    ShowMsg("更新配置成功" + config.msgInfo());
}

void TFrmVeskCommStartup::SpeedButton2Click() {
    ShellOpen(allUsersStartupFolder(), ports_.processes);
}

void TFrmVeskCommStartup::BtnWeightClick() {
    useStationFolderPath(CompanionId::AutoWeight);
}

void TFrmVeskCommStartup::BtnDoorClick() {
    useStationFolderPath(CompanionId::AutoDoor);
}

void TFrmVeskCommStartup::BtnMonitorCentorClick() {
    useStationFolderPath(CompanionId::MonitorCentor);
}

void TFrmVeskCommStartup::BtnBeltClick() {
    useStationFolderPath(CompanionId::AutoBelt);
}

void TFrmVeskCommStartup::useStationFolderPath(CompanionId row) {
    // Fills the edit box only; the configuration changes on save.
    ports_.view.setPathEditText(row, joinPath(ports_.exeFolder, companionProgram(row).exeName));
}

void TFrmVeskCommStartup::browseForPath(CompanionId row) {
    const std::optional<std::string> chosen = ports_.view.browseForFile();
    // A cancelled or empty choice leaves the box as it was.
    if (chosen && !chosen->empty())
        ports_.view.setPathEditText(row, *chosen);
}

// The handlers below keep the window's documented names; the work is done by the classes named
// for it.

void TFrmVeskCommStartup::ShowMsg(const std::string& text) {
    pane_.ShowMsg(text);
}

void TFrmVeskCommStartup::LoadPathPrefix(int mode) {
    paths_.LoadPathPrefix(mode);
}

void TFrmVeskCommStartup::SetUpExecutablePaths() {
    paths_.SetUpExecutablePaths();
}

void TFrmVeskCommStartup::GetWeightJson(const std::string& url, WeightReplyHandler onReply) {
    poller_.GetWeightJson(url, std::move(onReply));
}

void TFrmVeskCommStartup::weightTimerTimer() {
    // Each weight tick is one poller step.
    poller_.tick();
}

void TFrmVeskCommStartup::minuteTimerTimer() {
    // Each minute tick is one watchdog pass.
    watchdog_.tick();
}

void TFrmVeskCommStartup::BtnTestCommClick() {
    control_.restartSupervisedProgram();
}

void TFrmVeskCommStartup::BtnOpenCommClick() {
    control_.resumeSupervision();
}

void TFrmVeskCommStartup::BtnCloseCommClick() {
    control_.stopServiceAndSupervision();
}

}  // namespace vesk
