#pragma once

#include "Httplib.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vesk {

// Runs each accepted connection on a thread of its own, started at once, which ends with its
// connection. A fixed pool lets a few silent connections take every thread while the next
// request waits in the queue; here a new connection never waits for another to end, and
// threads (with their stacks) never outlast the connections they serve. How many run at once
// is bounded by the server, which refuses connections beyond its limit at once.
class ConnectionThreads final : public httplib::TaskQueue {
  public:
    ConnectionThreads() = default;
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> task) override;
    // Waits until every connection's thread has ended.
    void shutdown() override;

  private:
    void finished();

    std::mutex mutex_;
    std::condition_variable allFinished_;
    int running_ = 0;
};

}  // namespace vesk
