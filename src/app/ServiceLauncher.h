#pragma once

#include <optional>

#include "metrics/SupervisorFigures.h"
#include "platform/Clock.h"
#include "platform/Processes.h"

namespace vesk {

struct ServiceCandidate;

// Starts the supervised programs, whoever asks (the watchdog, the poller, the operator),
// remembers when the weighbridge service was last started (the poller leaves a service alone
// for a while after that) and counts the service's starts by cause.
class ServiceLauncher {
  public:
    ServiceLauncher(ProcessPort& processes, const Clock& clock, SupervisorFigures& figures);

    // The service runs hidden, the others in a normal window. Never raises: a platform error
    // becomes a refused launch.
    LaunchResult launch(const ServiceCandidate& program, RestartCause cause);

    const std::optional<LocalTime>& lastCommStart() const { return lastCommStart_; }

  private:
    ProcessPort& processes_;
    const Clock& clock_;
    SupervisorFigures& figures_;
    std::optional<LocalTime> lastCommStart_;
};

}  // namespace vesk
