#include "app/ServiceLauncher.h"

#include <exception>

#include "weigh/ServiceCandidates.h"

namespace vesk {

ServiceLauncher::ServiceLauncher(ProcessPort& processes, const Clock& clock)
    : processes_(processes), clock_(clock) {}

LaunchResult ServiceLauncher::launch(const ServiceCandidate& program) {
    if (program.isComm)
        lastCommStart_ = clock_.now();
    try {
        return processes_.launch(program.path, "",
                                 program.isComm ? ShowMode::Hidden : ShowMode::Normal);
    } catch (const std::exception& e) {
        return {false, {LaunchRefusal::Reason::Raised, program.path, e.what()}};
    }
}

}  // namespace vesk
