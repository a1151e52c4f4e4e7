/*
 * Performs every start of a supervised program, catching platform exceptions as refused launches.
 * The comm service's start time is stamped before the attempt, so a refused launch still opens the
 * poller's quiet period.
 */
#include "app/ServiceLauncher.h"

#include <exception>

#include "weigh/ServiceCandidates.h"

namespace vesk {

namespace {

LaunchResult launchCaught(ProcessPort& processes, const ServiceCandidate& program) {
    try {
        return processes.launch(program.path, "",
                                program.isComm ? ShowMode::Hidden : ShowMode::Normal);
    } catch (const std::exception& e) {
        return {false, {LaunchRefusal::Reason::Raised, program.path, e.what()}};
    }
}

}  // namespace

ServiceLauncher::ServiceLauncher(ProcessPort& processes, const Clock& clock,
                                 SupervisorFigures& figures)
    : processes_(processes), clock_(clock), figures_(figures) {}

LaunchResult ServiceLauncher::launch(const ServiceCandidate& program, RestartCause cause) {
    if (program.isComm)
        lastCommStart_ = clock_.now();
    const LaunchResult launched = launchCaught(processes_, program);
    // Only comm launches that actually started are counted by cause.
    if (launched.started && program.isComm)
        figures_.countRestart(cause);
    return launched;
}

}  // namespace vesk
