/*
 * Runs the minute timer's supervision work, one tick at a time, against the window's shared ports
 * (view, clock, timers, process list). Each tick does its steps in a fixed order: the status time,
 * pruning old logs once per local day, switching the weight timer back on, the companion pass,
 * restarting the supervised program when its process is gone, and exporting the figures.
 * Everything reads the global AutoRunConfig, so a tick does nothing until it exists. Reports go to
 * the activity pane or the start-up log; the figures object gathers counts across ticks for the
 * exported text.
 */
#include "app/CommWatchdog.h"

#include <string>

#include "app/ActivityPane.h"
#include "app/ExecutablePaths.h"
#include "app/ServiceLauncher.h"
#include "app/StationVersion.h"
#include "app/WeightPoller.h"
#include "autorun/UnitAutoRunConfig.h"
#include "log/DailyLog.h"
#include "log/LogPruning.h"
#include "metrics/SupervisorFiguresText.h"
#include "platform/Text.h"
#include "proc/ProcessUtils.h"
#include "weigh/ServiceCandidates.h"

namespace vesk {

CommWatchdog::CommWatchdog(const FormPorts& ports, const bool& exiting, ActivityPane& pane,
                           ServiceLauncher& launcher, const ExecutablePaths& paths,
                           const WeightPoller& poller, SupervisorFigures& figures)
    : ports_(ports),
      exiting_(exiting),
      pane_(pane),
      launcher_(launcher),
      paths_(paths),
      poller_(poller),
      figures_(figures) {}

void CommWatchdog::tick() {
    // Nothing runs once Exit has been chosen, nor before the station's auto-run configuration has
    // been loaded; each later step relies on AutoRunConfig being set.
    if (exiting_ || !AutoRunConfig)
        return;
    ports_.view.setStatusTime(formatLocalTime(ports_.clock.now(), " yyyy-MM-dd HH:mm "));
    // lastPruneDay_ starts empty, so the first tick always prunes; after that, pruning runs again
    // only when the local day number changes.
    if (lastPruneDay_ != localDayNumber(ports_.clock.now()))
        pruneOldLogs();
    // The weight timer is switched back on only when it is off, no read is under way, and the
    // station's commTimer setting asks for it.
    if (!ports_.weightTimer.enabled() && !poller_.readInProgress() && AutoRunConfig->commTimer)
        ports_.weightTimer.setEnabled(true);
    runCompanionPass();
    if (const auto program = supervisedProgram(paths_.serviceCandidates()))
        restartIfGone(*program);
    exportFigures();
}

// Runs once a day, from the first tick of the day.
void CommWatchdog::pruneOldLogs() {
    const LocalTime today = ports_.clock.now();
    lastPruneDay_ = localDayNumber(today);
    for (const std::string& line : pruneOldDayLogs(logDebugDir, today, AutoRunConfig->logKeepDays))
        WriteLogEx(line, kStartupLogCategory, true);
}

void CommWatchdog::runCompanionPass() {
    TAutoRunConfig& config = *AutoRunConfig;
    // StartAll(0) reports whether it launched anything; the pass results record, for each
    // companion, its enabled setting, whether it was running and whether it was launched.
    const bool launched = config.StartAll(0);
    for (const CompanionPassResult& seen : config.companionPass())
        figures_.noteCompanion(seen.program->section, config.*seen.program->enabled, seen.running,
                               seen.launched);
    if (launched)
        pane_.ShowMsg(config.msgInfo());
    for (const std::string& failure : config.launchFailures())
        pane_.ShowMsg(failure);
    for (const std::string& notice : config.brakeNotices())
        pane_.ShowMsg(notice);
    // A tick that launched something ends here, so the quiet-tick count in the timer's Tag is not
    // advanced.
    if (launched)
        return;
    // The quiet-tick count lives in the minute timer's Tag between ticks; when nextQuietTick sets
    // note, the station's own note is shown, or kAllRunningNote if that note is blank.
    const QuietTick tick = nextQuietTick(ports_.minuteTimer.Tag);
    ports_.minuteTimer.Tag = tick.count;
    if (tick.note)
        pane_.ShowMsg(trimText(config.msgInfo2()).empty() ? kAllRunningNote : config.msgInfo2());
}

void CommWatchdog::restartIfGone(const ServiceCandidate& program) {
    if (IsProcessRunning(program.name, ports_.processes))
        return;
    // reportFor sends the comm program's outcome to the pane and the others' outcomes only to the
    // start-up log.
    const LaunchResult launched = launcher_.launch(program, RestartCause::Watchdog);
    if (!launched.started)
        pane_.reportFor(program, program.name + "意外退出,重启启动失败：" +
                                     describeLaunchRefusal(launched.refusal));
    else
        pane_.reportFor(program, program.name + (program.isComm ? "意外退出,重启启动成功！"
                                                                : "意外退出,重启启动"));
}

// Off unless the station names the collector's folder. A write that fails is reported once, when
// it starts failing, and tried again at the next tick only; supervision goes on regardless.
void CommWatchdog::exportFigures() {
    const std::string& folder = AutoRunConfig->metricsTextfileFolder;
    if (folder.empty())
        return;
    // Each tick records the time and whether the comm program runs, then renders the full text and
    // writes it; write returns a note only when there is something to log.
    figures_.noteTick(ports_.clock.unixTimeNow(),
                      IsProcessRunning(paths_.commExeName(), ports_.processes));
    const std::string text = renderSupervisorFigures(figures_, VESK_STATION_VERSION);
    if (const auto note = textfile_.write(folder, text))
        WriteLogEx(*note, kStartupLogCategory, true);
}

}  // namespace vesk
