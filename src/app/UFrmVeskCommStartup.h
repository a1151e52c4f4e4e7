#pragma once

#include <optional>
#include <string>

#include "app/ActivityPane.h"
#include "app/CommWatchdog.h"
#include "app/ExecutablePaths.h"
#include "app/FormPorts.h"
#include "app/ManualServiceControl.h"
#include "app/ServiceLauncher.h"
#include "app/WeightPoller.h"
#include "metrics/SupervisorFigures.h"

namespace vesk {

// Mouse events the tray icon reports.
enum class TrayMouse { LeftDown, LeftDoubleClick, RightDown, Other };

// The main window's rules, free of any toolkit: start-up, show and hide, the tray, exit and the
// settings page. The poller, the watchdog, the service buttons and the activity pane have
// classes of their own; the window's handlers forward to them. Both shells forward every event
// here and mirror what this class tells its view.
class TFrmVeskCommStartup {
  public:
    explicit TFrmVeskCommStartup(FormPorts ports);
    ~TFrmVeskCommStartup();

    TFrmVeskCommStartup(const TFrmVeskCommStartup&) = delete;
    TFrmVeskCommStartup& operator=(const TFrmVeskCommStartup&) = delete;

    // Start-up sequence; the window stays hidden.
    void FormCreate();
    // The whole start-up: FormCreate, then, where the desktop has no tray to hide in, the
    // window stays on screen so the operator keeps a way in.
    void StartUp(bool trayAvailable);

    // Window events.
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void N1Click();
    void N2Click();
    void N3Click();
    void BtnMIniClick();
    void edt_weightValueClick();
    void WMTrayIcon(TrayMouse event);
    // A minimise request: true when it was taken over (hidden to the tray instead).
    bool WMSysCommandMinimise();
    void WMRestoreApp();
    // The desktop's tray came back (a restarted Explorer) and has forgotten every icon.
    void WMTaskbarCreated();

    // Timers and the service buttons.
    void minuteTimerTimer();
    void weightTimerTimer();
    void BtnTestCommClick();
    void BtnOpenCommClick();
    void BtnCloseCommClick();

    // Settings page.
    void BtnSaveAutoConfigClick();
    void SpeedButton2Click();
    // The four default-path buttons; each fills its row with the station's own copy.
    void BtnWeightClick();
    void BtnDoorClick();
    void BtnMonitorCentorClick();
    void BtnBeltClick();
    void useStationFolderPath(CompanionId row);
    void browseForPath(CompanionId row);  // the six "选" buttons

    // Activity pane.
    void ShowMsg(const std::string& text);

    void LoadPathPrefix(int mode);
    void SetUpExecutablePaths();
    using WeightReplyHandler = WeightPoller::WeightReplyHandler;
    void GetWeightJson(const std::string& url, WeightReplyHandler onReply);

    // Exit was chosen: the window closes for good.
    bool isExiting() const { return exiting_; }
    // The form's own visible flag, apart from the platform window's.
    bool isVisible() const { return visible_; }
    const WeightPoller& weightPoller() const { return poller_; }
    const ExecutablePaths& executablePaths() const { return paths_; }

  private:
    FormPorts ports_;
    bool exiting_ = false;
    bool firstShowPending_ = true;
    bool visible_ = false;
    // The tray icon is meant to be shown: from start-up until Exit.
    bool trayIconWanted_ = false;
    SupervisorFigures figures_;
    ActivityPane pane_;
    ServiceLauncher launcher_;
    ExecutablePaths paths_;
    ManualServiceControl control_;
    WeightPoller poller_;
    CommWatchdog watchdog_;

    void showTrayIcon();
    void removeTrayIcon();
    void setVisibleFlag();
    void hideToTray();
    void showFromTray(bool restore);
};

}  // namespace vesk
