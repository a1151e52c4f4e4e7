#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/FormPorts.h"
#include "metrics/SupervisorFigures.h"

namespace vesk {

class ActivityPane;
class ManualServiceControl;
class ServiceLauncher;
struct WeightReading;
struct WeightFailure;

// Reads the weight from the weighbridge service on every tick of the weight timer, shows it,
// counts good and failed reads and restarts a local service that is gone or no longer reachable.
class WeightPoller {
  public:
    // exiting is the window's own flag: Exit was chosen.
    WeightPoller(const FormPorts& ports, const bool& exiting, ActivityPane& pane,
                 ServiceLauncher& launcher, ManualServiceControl& control,
                 SupervisorFigures& figures);

    // One tick of the weight timer.
    void tick();

    // One exchange with the weight service. The thread is not held: onReply runs later, on this
    // thread, with the reply text; with nothing when Exit came while the reply was awaited (the
    // reply is then dropped unread and unlogged).
    using WeightReplyHandler = std::function<void(const std::optional<std::string>& reply)>;
    void GetWeightJson(const std::string& url, WeightReplyHandler onReply);

    bool readInProgress() const { return readInProgress_; }
    // Ticks that found the current read still under way.
    int busyTickCount() const { return busyTickCount_; }

  private:
    const FormPorts& ports_;
    const bool& exiting_;
    ActivityPane& pane_;
    ServiceLauncher& launcher_;
    ManualServiceControl& control_;
    SupervisorFigures& figures_;
    bool readInProgress_ = false;
    int busyTickCount_ = 0;
    // Failed reads in a row that did not reach the service at all.
    int unreachableReads_ = 0;

    bool pollingAllowed() const;
    bool exitedDuringRead() const;
    bool takeBusyTick();
    void readWeight();
    void finishRead(const std::optional<std::string>& replyText);
    void closeRead(const std::optional<std::string>& error);
    void showReading(const WeightReading& reading);
    void countFailedRead(const WeightFailure& failure);
    void restartCommAfterFailedReads();
    bool wedgedCommRestartDue() const;
    void restartWedgedComm(const std::string& path);
    void endRead();
};

}  // namespace vesk
