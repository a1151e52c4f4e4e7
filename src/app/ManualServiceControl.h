#pragma once

#include "app/FormPorts.h"
#include "metrics/SupervisorFigures.h"

namespace vesk {

class ActivityPane;
class ExecutablePaths;
class ServiceLauncher;
struct ServiceCandidate;

// The operator's service buttons: restart the supervised program, stop the weighbridge service
// together with supervision, and switch supervision back on.
class ManualServiceControl {
  public:
    ManualServiceControl(const FormPorts& ports, ActivityPane& pane, ServiceLauncher& launcher,
                         const ExecutablePaths& paths);

    // Restarts the program the watchdog supervises and says how it went.
    void restartSupervisedProgram();
    // Stops the program, gives it time to go, and starts it again under the busy overlay. False
    // only when the platform refused the launch. The poller uses it too, for a wedged service.
    bool restartService(const ServiceCandidate& program, RestartCause cause);
    // Stops the weighbridge service and, once it is on its way down, both timers.
    void stopServiceAndSupervision();
    void resumeSupervision();

  private:
    const FormPorts& ports_;
    ActivityPane& pane_;
    ServiceLauncher& launcher_;
    const ExecutablePaths& paths_;

    bool stopForManualRestart(const ServiceCandidate& program);
    bool startForManualRestart(const ServiceCandidate& program, RestartCause cause);
};

}  // namespace vesk
