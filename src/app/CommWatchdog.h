#pragma once

#include <cstdint>
#include <optional>

#include "app/FormPorts.h"
#include "metrics/SupervisorFigures.h"
#include "metrics/SupervisorTextfile.h"

namespace vesk {

class ActivityPane;
class ExecutablePaths;
class ServiceLauncher;
class WeightPoller;
struct ServiceCandidate;

// The watchdog's tick: the status time, the daily log pruning, the companion pass, the weight
// poller switched back on when it may be, the supervised program restarted when gone and, where
// the station asks for it, the supervisor's figures written for the monitoring.
class CommWatchdog {
  public:
    // exiting is the window's own flag: Exit was chosen.
    CommWatchdog(const FormPorts& ports, const bool& exiting, ActivityPane& pane,
                 ServiceLauncher& launcher, const ExecutablePaths& paths,
                 const WeightPoller& poller, SupervisorFigures& figures);

    // One tick of the minute timer.
    void tick();
    // Removes the weight and tick-trace logs older than the station keeps them; the activity
    // log says what went.
    void pruneOldLogs();

  private:
    const FormPorts& ports_;
    const bool& exiting_;
    ActivityPane& pane_;
    ServiceLauncher& launcher_;
    const ExecutablePaths& paths_;
    const WeightPoller& poller_;
    SupervisorFigures& figures_;
    SupervisorTextfile textfile_;
    // The day the old weight logs were last pruned.
    std::optional<std::int64_t> lastPruneDay_;

    void runCompanionPass();
    void restartIfGone(const ServiceCandidate& program);
    void exportFigures();
};

}  // namespace vesk
