/*
 * Updates the counters and last-seen states that the textfile renderer reads back; nothing here
 * resets them.
 */
#include "metrics/SupervisorFigures.h"

#include <algorithm>

namespace vesk {

void SupervisorFigures::countRestart(RestartCause cause) {
    // The enum's three values index the three-element array in declaration order.
    ++restarts_[static_cast<int>(cause)];
}

std::uint64_t SupervisorFigures::restarts(RestartCause cause) const {
    return restarts_[static_cast<int>(cause)];
}

void SupervisorFigures::countWeightRead(bool good, std::int64_t unixTime) {
    // A failed read leaves the last good read time as it was.
    if (!good) {
        ++failedReads_;
        return;
    }
    ++goodReads_;
    lastGoodReadTime_ = unixTime;
}

void SupervisorFigures::noteTick(std::int64_t unixTime, bool serviceRunning) {
    lastTickTime_ = unixTime;
    serviceRunning_ = serviceRunning;
}

void SupervisorFigures::noteCompanion(const std::string& name, bool enabled, bool running,
                                      bool launched) {
    // Finds the companion by name with a linear search. A new name is appended, which keeps the
    // order of first report, and launches only ever grow.
    auto found = std::find_if(companions_.begin(), companions_.end(),
                              [&](const CompanionFigures& known) { return known.name == name; });
    if (found == companions_.end())
        found = companions_.insert(companions_.end(), CompanionFigures{name});
    found->enabled = enabled;
    found->running = running;
    if (launched)
        ++found->launches;
}

}  // namespace vesk
