#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// Why the weighbridge service was started again.
enum class RestartCause {
    Watchdog,     // the watchdog tick found it not running
    FailedReads,  // the weight poller's run of failed reads (a wedged service included)
    Manual,       // the operator's buttons
};

// One companion program as the last companion pass saw it.
struct CompanionFigures {
    std::string name;  // its section in AutoRunConfig.ini
    bool enabled = false;
    bool running = false;
    std::uint64_t launches = 0;
};

// The supervisor's own figures since it started: counted as things happen, read when the
// textfile for the monitoring is written. Times are Unix seconds, passed in by the caller.
class SupervisorFigures {
  public:
    void countRestart(RestartCause cause);
    void countWeightRead(bool good, std::int64_t unixTime);
    // What the watchdog tick saw of the service.
    void noteTick(std::int64_t unixTime, bool serviceRunning);
    // What the companion pass saw of one companion; launched when it started it this time.
    void noteCompanion(const std::string& name, bool enabled, bool running, bool launched);

    std::uint64_t restarts(RestartCause cause) const;
    std::uint64_t goodReads() const { return goodReads_; }
    std::uint64_t failedReads() const { return failedReads_; }
    // 0 until the first good read.
    std::int64_t lastGoodReadTime() const { return lastGoodReadTime_; }
    std::int64_t lastTickTime() const { return lastTickTime_; }
    bool serviceRunning() const { return serviceRunning_; }
    // In the order the companion pass first reported them.
    const std::vector<CompanionFigures>& companions() const { return companions_; }

  private:
    std::uint64_t restarts_[3] = {};
    std::uint64_t goodReads_ = 0;
    std::uint64_t failedReads_ = 0;
    std::int64_t lastGoodReadTime_ = 0;
    std::int64_t lastTickTime_ = 0;
    bool serviceRunning_ = false;
    std::vector<CompanionFigures> companions_;
};

}  // namespace vesk
