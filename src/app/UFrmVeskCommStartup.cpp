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

// Setting the form's own visible flag puts the window on screen and runs FormShow.
void setVisibleFlag(TFrmVeskCommStartup& form, MainWindowView& view) {
    if (form.visible)
        return;
    form.visible = true;
    view.showWindow();
    form.FormShow();
}

void hideToTray(TFrmVeskCommStartup& form, MainWindowView& view) {
    form.visible = false;
    view.hideWindow();
}

void showFromTray(TFrmVeskCommStartup& form, MainWindowView& view, bool restore) {
    setVisibleFlag(form, view);
    view.showWindow();
    if (restore)
        view.restoreWindow();
    view.bringToFront();
}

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
    const std::string path = trimText(page.*row.path);
    if (page.*row.enabled) {
        if (path.empty())
            return row.emptyPathMessage;
        if (!fileExists(path))
            return row.missingPathMessage;
    }
    config.*row.enabled = page.*row.enabled;
    config.*row.path = path;
    return nullptr;
}

}  // namespace

TFrmVeskCommStartup::TFrmVeskCommStartup(FormPorts ports) : ports_(std::move(ports)) {}

TFrmVeskCommStartup::~TFrmVeskCommStartup() = default;

void TFrmVeskCommStartup::FormCreate() {
    MainWindowView& view = ports_.view;
    try {
        versionText = kStationBuildText;
        view.setVersionText(versionText);
        view.setStatusTime(formatLocalTime(ports_.clock.now(), " yyyy-MM-dd HH:mm ") +
                           " 软件打开时间");
        LogEnabled = true;
        exiting = false;
        view.disableCloseBox();
        firstShowPending = true;
        showTrayIcon();
        SetUpExecutablePaths();
        CreateAutoRunConfig(ports_.exeFolder, ports_.clock, ports_.processes);
        view.fillSettingsPage(pageFrom(*AutoRunConfig));
        ShowMsg(versionText + "读取配置成功 - " + AutoRunConfig->msgInfo());
        if (!AutoRunConfig->logKeepDaysProblem().empty())
            writeAlways(AutoRunConfig->logKeepDaysProblem());
        pruneOldLogs();
        view.selectActivityPage();
        writeAlways("启动定时服务 --- 30秒 ");
        ports_.weightTimer.Tag = 0;
        ports_.weightTimer.setEnabled(false);
        readInProgress = false;
        busyTickCount = 0;
        view.setWeightCaption("0 Kg");
        ports_.minuteTimer.Tag = 0;
        ports_.minuteTimer.setEnabled(true);
        BtnOpenCommClick();
    } catch (const std::exception& error) {
        view.showMessageBox(error.what());
    } catch (...) {
        view.showMessageBox("启动时发生未知错误");
    }
}

void TFrmVeskCommStartup::StartUp(bool trayAvailable) {
    FormCreate();
    if (trayAvailable)
        return;
    writeAlways("系统托盘不可用：主界面保持显示；隐藏后再次启动本程序即可重新打开主界面");
    N1Click();
}

void TFrmVeskCommStartup::showTrayIcon() {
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

void TFrmVeskCommStartup::FormShow() {
    if (!firstShowPending)
        return;
    firstShowPending = false;
    writeAlways("显示定时服务 --- 首次打开窗体 ");
}

void TFrmVeskCommStartup::FormActivate() {
    // Put on screen from outside (a second start) before the operator ever opened it. The
    // hidden window is also activated before the tray menu opens (the menu needs its owner in
    // the foreground); that is no show and must not put the window on screen.
    if (visible || !firstShowPending || !ports_.view.isOnScreen())
        return;
    writeAlways("显示定时服务 --- 首次激活窗体 ");
    setVisibleFlag(*this, ports_.view);
}

bool TFrmVeskCommStartup::FormCloseQuery() {
    if (!exiting) {
        // A close, a log-off or a shut-down never ends supervision: the window retreats.
        showTrayIcon();
        ports_.view.hideWindow();
    }
    return exiting;
}

void TFrmVeskCommStartup::FormClose() {
    ports_.minuteTimer.setEnabled(false);
    ports_.weightTimer.setEnabled(false);
    ports_.pump.blockingWait(3000);
    writeAlways("关闭定时服务 --- 30秒 ");
}

void TFrmVeskCommStartup::N1Click() {
    showFromTray(*this, ports_.view, false);
}

void TFrmVeskCommStartup::N2Click() {
    hideToTray(*this, ports_.view);
}

void TFrmVeskCommStartup::N3Click() {
    // No question and no log line; the supervised programs keep running on their own.
    removeTrayIcon();
    exiting = true;
    ports_.minuteTimer.setEnabled(false);
    ports_.weightTimer.setEnabled(false);
    FreeAutoRunConfig();
    ports_.view.quitApplication();
}

void TFrmVeskCommStartup::BtnMIniClick() {
    hideToTray(*this, ports_.view);
}

void TFrmVeskCommStartup::edt_weightValueClick() {
    ShellOpen(joinPath(joinPath(ports_.exeFolder, "Log"), "Debug"), ports_.processes);
}

void TFrmVeskCommStartup::WMTrayIcon(TrayMouse event) {
    switch (event) {
        case TrayMouse::LeftDown:
            hideToTray(*this, ports_.view);
            break;
        case TrayMouse::LeftDoubleClick:
            showFromTray(*this, ports_.view, true);
            break;
        case TrayMouse::RightDown:
            ports_.view.popupTrayMenuAtCursor();
            break;
        case TrayMouse::Other:
            break;
    }
}

bool TFrmVeskCommStartup::WMSysCommandMinimise() {
    showTrayIcon();
    hideToTray(*this, ports_.view);
    return true;
}

void TFrmVeskCommStartup::WMRestoreApp() {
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
    if (page.commEnable && !fileExists(joinPath(ports_.exeFolder, "veskComm.exe"))) {
        view.showMessageBox("veskComm不存在！");
        return;
    }
    config.commEnable = page.commEnable;
    config.commTimer = page.commTimer;
    for (const CompanionProgram& row : kCompanionPrograms) {
        if (const char* failure = takeOver(row, page, config)) {
            view.showMessageBox(failure);
            return;
        }
    }
    const bool written = config.WriteConfig(0);
    // A write that did not reach the file must not read as a success to the operator.
    if (!written || !config.lastWriteError().empty()) {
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
    ports_.view.setPathEditText(row, joinPath(ports_.exeFolder, companionProgram(row).exeName));
}

void TFrmVeskCommStartup::ShowMsg(const std::string& text) {
    activityPane_.add(ports_.view,
                      formatLocalTime(ports_.clock.now(), "yy-MM-dd HH:mm:ss ") + text);
    WriteLogEx(text, kStartupLogCategory, true);
}

void TFrmVeskCommStartup::browseForPath(CompanionId row) {
    const std::optional<std::string> chosen = ports_.view.browseForFile();
    if (chosen && !chosen->empty())
        ports_.view.setPathEditText(row, *chosen);
}

}  // namespace vesk
