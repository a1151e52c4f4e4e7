#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// Runs each accepted connection on a thread of its own, started when the connection comes.
// A fixed pool lets a few silent connections take every thread while the next request waits
// in the queue; here a new connection never waits for another to end. How many run at once
// is bounded by the server, which refuses connections beyond its limit at once.
class ConnectionThreads final : public httplib::TaskQueue {
  public:
    ConnectionThreads() = default;
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> task) override;
    // Waits for every connection still being served.
    void shutdown() override;

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void joinFinished();

    std::mutex mutex_;
    std::vector<Worker> workers_;
};

}  // namespace vesk
