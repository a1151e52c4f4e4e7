/*
 * Carries out the operator's service buttons using the form's ports, pane, launcher and paths, all
 * held by reference, so it must not outlive them. restartService stops a program, waits 3 s under
 * the busy overlay when a kill was accepted, then starts it through ServiceLauncher, which stamps
 * the comm start and counts the restart by cause. stopServiceAndSupervision turns both timers off
 * once the comm service is down or going; resumeSupervision turns only the minute timer back on.
 */
#include "app/ManualServiceControl.h"

#include <string>

#include "app/ActivityPane.h"
#include "app/ExecutablePaths.h"
#include "app/ServiceLauncher.h"
#include "log/DailyLog.h"
#include "platform/FileSystem.h"
#include "proc/ProcessUtils.h"
#include "weigh/ServiceCandidates.h"

namespace vesk {
namespace {

constexpr const char* kCommStoppedByHand = "开启定时服务";
constexpr const char* kSupervisionRunning = "定时服务已启动";

}  // namespace

ManualServiceControl::ManualServiceControl(const FormPorts& ports, ActivityPane& pane,
                                           ServiceLauncher& launcher, const ExecutablePaths& paths)
    : ports_(ports), pane_(pane), launcher_(launcher), paths_(paths) {}

void ManualServiceControl::restartSupervisedProgram() {
    // No candidate means no button action at all.
    const auto program = supervisedProgram(paths_.serviceCandidates());
    if (!program)
        return;
    const bool launchRefused = !restartService(*program, RestartCause::Manual);
    pane_.ShowMsg(program->name +
                  (launchRefused ? " 服务重启失败！" : " 服务重启成功！手工重启？OK"));
}

bool ManualServiceControl::restartService(const ServiceCandidate& program, RestartCause cause) {
    ports_.view.setOverlayText("正在关闭" + program.name + ", 请稍等3秒......");
    ports_.view.setOverlayVisible(true);
    // The 3000 ms wait follows only an accepted termination.
    if (stopForManualRestart(program))
        ports_.pump.blockingWait(3000);
    ports_.view.setOverlayText("正在处理数据【启动软件】，请稍等......");
    const bool launched = startForManualRestart(program, cause);
    ports_.view.setOverlayVisible(false);
    return launched;
}

// True when a termination was accepted.
bool ManualServiceControl::stopForManualRestart(const ServiceCandidate& program) {
    // Non-comm programs are killed without a running check; a refused kill is logged as not
    // running.
    if (!program.isComm) {
        const bool killed = KillProcessByName(program.name, ports_.processes);
        if (!killed)
            WriteLogEx(program.name + "未运行！", kStartupLogCategory, true);
        return killed;
    }
    if (!IsProcessRunning(program.name, ports_.processes)) {
        pane_.ShowMsg(program.name + "未运行！尝试启动中");
        // False lets restartService skip the 3 s wait.
        return false;
    }
    const bool killed = KillProcessByName(program.name, ports_.processes);
    pane_.ShowMsg(program.name + (killed ? "运行中！关闭成功！" : "运行中！尝试关闭失败！"));
    ports_.pump.blockingWait(50);
    return killed;
}

// False only when the platform refused to launch the program.
bool ManualServiceControl::startForManualRestart(const ServiceCandidate& program,
                                                 RestartCause cause) {
    // Already running counts as true; only a refused launch gives false.
    if (IsProcessRunning(program.name, ports_.processes)) {
        pane_.reportFor(
            program, program.name + (program.isComm ? "正在运行！未能重启！失败" : "正在运行！"));
        return true;
    }
    // The launcher stamps the comm start and counts a started comm launch under cause.
    const LaunchResult launched = launcher_.launch(program, cause);
    if (!launched.started)
        pane_.reportFor(program,
                        program.name + "重启失败：" + describeLaunchRefusal(launched.refusal));
    else
        pane_.reportFor(program, program.name + (program.isComm ? "已重启成功！" : "重启成功！"));
    return launched.started;
}

void ManualServiceControl::stopServiceAndSupervision() {
    const std::string& comm = paths_.commExeName();
    // Missing comm executable: nothing is stopped and the timers keep running.
    if (!fileExists(paths_.commExePath())) {
        pane_.ShowMsg("未启用veskComm.exe 无需手工关闭！");
        return;
    }
    // True by default, so a service that was not running still ends supervision.
    bool stopped = true;
    if (IsProcessRunning(comm, ports_.processes)) {
        pane_.ShowMsg("veskComm.exe已运行 开始尝试关闭！需300毫秒");
        stopped = KillProcessByName(comm, ports_.processes);
        // After 100 ms the process is checked again to report the real outcome.
        ports_.pump.blockingWait(100);
        if (IsProcessRunning(comm, ports_.processes))
            pane_.ShowMsg("veskComm.exe正在运行 尝试关闭失败！需人工干预");
        else
            pane_.ShowMsg("veskComm.exe停止运行 关闭服务成功！并停止定时服务！需手工开启");
    } else {
        pane_.ShowMsg("veskComm.exe未运行 无需手工关闭！");
    }
    // A termination still under way counts: the service is on its way down.
    if (!stopped)
        return;
    ports_.minuteTimer.setEnabled(false);
    ports_.weightTimer.setEnabled(false);
    ports_.view.setOpenCommButton(kCommStoppedByHand, true);
    ports_.view.setCloseCommEnabled(false);
}

void ManualServiceControl::resumeSupervision() {
    // The weight timer is left to the minute tick, which re-enables it when allowed.
    if (!ports_.minuteTimer.enabled())
        ports_.minuteTimer.setEnabled(true);
    ports_.view.setOpenCommButton(kSupervisionRunning, false);
    pane_.ShowMsg("开启定时服务！重启成功！需30秒 ");
    ports_.view.setCloseCommEnabled(true);
}

}  // namespace vesk
