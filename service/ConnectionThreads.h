#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// Runs each accepted connection on a thread of its own at once: an idle thread when there is
// one, a new one otherwise. A fixed pool lets a few silent connections take every thread while
// the next request waits in the queue; here a new connection never waits for another to end.
// Threads that find no work for a few seconds end. How many connections run at once is
// bounded by the server, which refuses those beyond its limit at once.
class ConnectionThreads final : public httplib::TaskQueue {
  public:
    explicit ConnectionThreads(std::chrono::milliseconds keepIdle = std::chrono::seconds(5));
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> task) override;
    // Runs what is queued, then waits for every thread to end.
    void shutdown() override;

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void work(std::function<void()> task);
    void joinFinished();

    std::chrono::milliseconds keepIdle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    // Threads waiting for work, less the tasks already queued for them.
    int idle_ = 0;
    bool stopping_ = false;
    std::vector<Worker> workers_;
};

}  // namespace vesk
