/*
 * Runs the once-a-minute supervision of the weighbridge service and its sibling programs, and the
 * operator's restart, stop and resume buttons, directly on the form. Each minuteTimerTimer call
 * refreshes the status clock, prunes logs on a new local day, turns weight polling back on when
 * allowed, runs the companion pass, then relaunches the program supervisedProgram picks if it is
 * gone. Every launch goes through launchProgram, so platform exceptions become failed results, and
 * noteStarted stamps lastCommStart_ first. SetUpExecutablePaths must run before serviceCandidates
 * or the buttons, which read the names and paths it fills.
 */
#include <exception>
#include <string>
#include <vector>

#include "app/UFrmVeskCommStartup.h"
#include "autorun/UnitAutoRunConfig.h"
#include "log/DailyLog.h"
#include "log/LogPruning.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "proc/ProcessUtils.h"
#include "settings/UMyUtils.h"
#include "weigh/ServiceCandidates.h"

namespace vesk {
namespace {

// Caption of the open button after the operator stopped the service by hand; kSupervisionRunning
// is its caption while supervision runs.
constexpr const char* kCommStoppedByHand = "开启定时服务";
constexpr const char* kSupervisionRunning = "定时服务已启动";

// Startup-log line; results for the non-comm programs and pruning reports go only here, never to
// the pane.
void logStartup(const std::string& text) {
    WriteLogEx(text, kStartupLogCategory, true);
}

// The comm service runs hidden; the camera and weight programs get a normal window.
ShowMode showModeFor(const ServiceCandidate& program) {
    return program.isComm ? ShowMode::Hidden : ShowMode::Normal;
}

// Launches never raise towards the handlers: a platform error becomes a failed launch.
LaunchResult launchProgram(ProcessPort& processes, const ServiceCandidate& program) {
    try {
        return processes.launch(program.path, "", showModeFor(program));
    } catch (const std::exception& e) {
        // The refusal keeps the path and the exception text so describeLaunchRefusal can report
        // both.
        return {false, {LaunchRefusal::Reason::Raised, program.path, e.what()}};
    }
}

}  // namespace

// The four names are fixed; only where they live varies.
void TFrmVeskCommStartup::SetUpExecutablePaths() {
    commExeName = "veskComm.exe";
    cameraExeName = "veskCamera.exe";
    publicWeightExeName = "veskPublicWeight.exe";
    cementCameraExeName = "veskCementCamera.exe";
    // Clearing first matters: LoadPathPrefix keeps the old prefix when the site value is missing
    // or blank, so without this a prefix removed from the site would survive a second call.
    pathPrefix.clear();
    LoadPathPrefix(0);
    const std::string prefix = trimText(pathPrefix);
    // The prefix is joined as written: a folder prefix carries its own trailing separator.
    const auto fullPath = [&](const std::string& name) {
        // With a prefix of "bin/" the comm path is "bin/veskComm.exe"; with no prefix joinPath
        // puts the name inside exeFolder.
        return prefix.empty() ? joinPath(ports_.exeFolder, name) : prefix + name;
    };
    commExePath = fullPath(commExeName);
    cameraExePath = fullPath(cameraExeName);
    publicWeightExePath = fullPath(publicWeightExeName);
    cementCameraExePath = fullPath(cementCameraExeName);
    // Resolved paths are logged only when a prefix is in use.
    if (prefix.empty())
        return;
    for (const std::string* path :
         {&commExePath, &cameraExePath, &publicWeightExePath, &cementCameraExePath})
        WriteLog(*path, kStartupLogCategory);
}

// Reads vpb_prefixPath under FrmVeskCommStartup with the current prefix as default. Only mode 0
// stores the result; any other mode reads and discards it. A missing, empty or whitespace-only
// value leaves pathPrefix unchanged.
void TFrmVeskCommStartup::LoadPathPrefix(int mode) {
    std::string value = pathPrefix;
    const bool found = ReadSiteValue("FrmVeskCommStartup", "vpb_prefixPath", value, mode);
    if (!found || mode != 0)
        return;
    const std::string trimmed = trimText(value);
    if (!trimmed.empty())
        pathPrefix = trimmed;
}

// In the order they are tried: a station runs the first of these that is installed.
std::vector<ServiceCandidate> TFrmVeskCommStartup::serviceCandidates() const {
    // Only the comm entry has isComm true, which decides its hidden launch, pane reporting and the
    // start stamp.
    return {{cementCameraExeName, cementCameraExePath, false},
            {publicWeightExeName, publicWeightExePath, false},
            {cameraExeName, cameraExePath, false},
            {commExeName, commExePath, true}};
}

// Comm results go to ShowMsg for the operator; the other programs only reach the startup log.
void TFrmVeskCommStartup::reportSupervision(const ServiceCandidate& program,
                                            const std::string& text) {
    if (program.isComm)
        ShowMsg(text);
    else
        logStartup(text);
}

void TFrmVeskCommStartup::minuteTimerTimer() {
    // Nothing runs once exiting is set or before the auto-run configuration exists, because every
    // later step dereferences AutoRunConfig.
    if (exiting || !AutoRunConfig)
        return;
    ports_.view.setStatusTime(formatLocalTime(ports_.clock.now(), " yyyy-MM-dd HH:mm "));
    // The first tick after local midnight sees a new day number and prunes once.
    if (lastPruneDay_ != localDayNumber(ports_.clock.now()))
        pruneOldLogs();
    // This only ever switches weight polling on, and only when it is off, no read is pending and
    // the configuration asks for the comm timer.
    if (!ports_.weightTimer.enabled() && !readInProgress && AutoRunConfig->commTimer)
        ports_.weightTimer.setEnabled(true);
    runCompanionPass();
    // When supervisedProgram yields nothing there is nothing to watch this tick.
    if (const auto program = supervisedProgram(serviceCandidates()))
        restartIfGone(*program);
}

// Once a day the weight and tick-trace logs older than the station keeps them are removed; the
// activity log says what went.
void TFrmVeskCommStartup::pruneOldLogs() {
    const LocalTime today = ports_.clock.now();
    // The day is recorded before pruning, so each local day gets one attempt even if pruning
    // throws.
    lastPruneDay_ = localDayNumber(today);
    for (const std::string& line : pruneOldDayLogs(logDebugDir, today, AutoRunConfig->logKeepDays))
        logStartup(line);
}

void TFrmVeskCommStartup::runCompanionPass() {
    TAutoRunConfig& config = *AutoRunConfig;
    // Launch failures and brake notices are shown every tick, whatever StartAll returned.
    const bool launched = config.StartAll(0);
    if (launched)
        ShowMsg(config.msgInfo());
    for (const std::string& failure : config.launchFailures())
        ShowMsg(failure);
    for (const std::string& notice : config.brakeNotices())
        ShowMsg(notice);
    // A tick that launched something leaves the quiet-tick counter as it was.
    if (launched)
        return;
    // The quiet-tick count lives in minuteTimer.Tag; when nextQuietTick asks for a note, msgInfo2
    // is shown, or kAllRunningNote if it is blank.
    const QuietTick tick = nextQuietTick(ports_.minuteTimer.Tag);
    ports_.minuteTimer.Tag = tick.count;
    if (tick.note)
        ShowMsg(trimText(config.msgInfo2()).empty() ? kAllRunningNote : config.msgInfo2());
}

void TFrmVeskCommStartup::restartIfGone(const ServiceCandidate& program) {
    // A process running under that name is left alone.
    if (IsProcessRunning(program.name, ports_.processes))
        return;
    // The stamp comes before the launch, so the poller's quiet period starts even when the launch
    // is refused.
    noteStarted(program);
    const LaunchResult launched = launchProgram(ports_.processes, program);
    if (!launched.started)
        reportSupervision(program, program.name + "意外退出,重启启动失败：" +
                                       describeLaunchRefusal(launched.refusal));
    else
        reportSupervision(program, program.name + (program.isComm ? "意外退出,重启启动成功！"
                                                                  : "意外退出,重启启动"));
}

// Does nothing when supervisedProgram yields no program.
void TFrmVeskCommStartup::BtnTestCommClick() {
    const auto program = supervisedProgram(serviceCandidates());
    if (!program)
        return;
    // restartService returns false only for a refused launch; a program found still running counts
    // as success.
    const bool launchRefused = !restartService(*program);
    ShowMsg(program->name + (launchRefused ? " 服务重启失败！" : " 服务重启成功！手工重启？OK"));
}

// Stops the program, gives it time to go, and starts it again under the busy overlay. False only
// when the platform refused the launch.
bool TFrmVeskCommStartup::restartService(const ServiceCandidate& program) {
    ports_.view.setOverlayText("正在关闭" + program.name + ", 请稍等3秒......");
    ports_.view.setOverlayVisible(true);
    // The 3000 ms wait happens only after an accepted termination; a program that was not running
    // is started at once.
    if (stopForManualRestart(program))
        ports_.pump.blockingWait(3000);
    ports_.view.setOverlayText("正在处理数据【启动软件】，请稍等......");
    const bool launched = startForManualRestart(program);
    // The overlay is hidden whether or not the launch succeeded.
    ports_.view.setOverlayVisible(false);
    return launched;
}

// The weight poller leaves a service alone for a while after it was started.
void TFrmVeskCommStartup::noteStarted(const ServiceCandidate& program) {
    if (program.isComm)
        lastCommStart_ = ports_.clock.now();
}

// True when a termination was accepted.
bool TFrmVeskCommStartup::stopForManualRestart(const ServiceCandidate& program) {
    // Other programs are killed without a running check; a refused kill is taken as not running
    // and only logged.
    if (!program.isComm) {
        const bool killed = KillProcessByName(program.name, ports_.processes);
        if (!killed)
            logStartup(program.name + "未运行！");
        return killed;
    }
    if (!IsProcessRunning(program.name, ports_.processes)) {
        ShowMsg(program.name + "未运行！尝试启动中");
        // False makes restartService skip its 3 second wait.
        return false;
    }
    const bool killed = KillProcessByName(program.name, ports_.processes);
    ShowMsg(program.name + (killed ? "运行中！关闭成功！" : "运行中！尝试关闭失败！"));
    // A short 50 ms pause follows the kill attempt, accepted or not.
    ports_.pump.blockingWait(50);
    return killed;
}

// False only when the platform refused to launch the program.
bool TFrmVeskCommStartup::startForManualRestart(const ServiceCandidate& program) {
    // Still running, for example after a refused kill: reported, but true, because nothing was
    // refused.
    if (IsProcessRunning(program.name, ports_.processes)) {
        reportSupervision(
            program, program.name + (program.isComm ? "正在运行！未能重启！失败" : "正在运行！"));
        return true;
    }
    noteStarted(program);
    const LaunchResult launched = launchProgram(ports_.processes, program);
    if (!launched.started)
        reportSupervision(program,
                          program.name + "重启失败：" + describeLaunchRefusal(launched.refusal));
    else
        reportSupervision(program, program.name + (program.isComm ? "已重启成功！" : "重启成功！"));
    return launched.started;
}

void TFrmVeskCommStartup::BtnCloseCommClick() {
    // Without the comm executable at commExePath nothing is stopped and both timers stay on.
    if (!fileExists(commExePath)) {
        ShowMsg("未启用veskComm.exe 无需手工关闭！");
        return;
    }
    // Starts true so a service that was not running still leads to the timers being switched off.
    bool stopped = true;
    if (IsProcessRunning(commExeName, ports_.processes)) {
        ShowMsg("veskComm.exe已运行 开始尝试关闭！需300毫秒");
        stopped = KillProcessByName(commExeName, ports_.processes);
        // After 100 ms the process is checked again to report whether it really went.
        ports_.pump.blockingWait(100);
        if (IsProcessRunning(commExeName, ports_.processes))
            ShowMsg("veskComm.exe正在运行 尝试关闭失败！需人工干预");
        else
            ShowMsg("veskComm.exe停止运行 关闭服务成功！并停止定时服务！需手工开启");
    } else {
        ShowMsg("veskComm.exe未运行 无需手工关闭！");
    }
    // A termination still under way counts: the service is on its way down.
    if (!stopped)
        return;
    // Both timers stop, so no tick relaunches the service; the open button stays enabled with the
    // stopped caption until BtnOpenCommClick.
    ports_.minuteTimer.setEnabled(false);
    ports_.weightTimer.setEnabled(false);
    ports_.view.setOpenCommButton(kCommStoppedByHand, true);
    ports_.view.setCloseCommEnabled(false);
}

void TFrmVeskCommStartup::BtnOpenCommClick() {
    // Only the minute timer comes back; a later minute tick re-enables weight polling when
    // commTimer allows.
    if (!ports_.minuteTimer.enabled())
        ports_.minuteTimer.setEnabled(true);
    ports_.view.setOpenCommButton(kSupervisionRunning, false);
    ShowMsg("开启定时服务！重启成功！需30秒 ");
    ports_.view.setCloseCommEnabled(true);
}

}  // namespace vesk
