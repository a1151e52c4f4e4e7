#include "ConnectionThreads.h"

#include <algorithm>
#include <system_error>

namespace vesk {

ConnectionThreads::ConnectionThreads(std::chrono::milliseconds keepIdle) : keepIdle_(keepIdle) {}

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (idle_ > 0) {
        --idle_;
        tasks_.push_back(std::move(task));
        wake_.notify_one();
        return;
    }
    joinFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([this, task, finished] {
            work(task);
            *finished = true;
        });
        workers_.push_back({std::move(thread), finished});
    } catch (const std::system_error&) {
        // Out of threads: serve it here. Its request has a short time limit, and the task
        // must run either way, for it is what closes the connection.
        lock.unlock();
        task();
    }
}

void ConnectionThreads::work(std::function<void()> task) {
    for (;;) {
        task();
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait_for(lock, keepIdle_, [this] { return !tasks_.empty() || stopping_; });
        if (tasks_.empty()) {
            --idle_;
            return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
}

void ConnectionThreads::shutdown() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& worker : workers) {
        worker.thread.join();
    }
}

void ConnectionThreads::joinFinished() {
    const auto done = std::partition(workers_.begin(), workers_.end(),
                                     [](const Worker& worker) { return !*worker.finished; });
    for (auto it = done; it != workers_.end(); ++it) {
        it->thread.join();
    }
    workers_.erase(done, workers_.end());
}

}  // namespace vesk
