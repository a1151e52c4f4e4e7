#include "ConnectionThreads.h"

#include <algorithm>
#include <system_error>

namespace vesk {

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    joinFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([task, finished] {
            task();
            *finished = true;
        });
        workers_.push_back({std::move(thread), finished});
    } catch (const std::system_error&) {
        // Out of threads: serve it here. Its request has a short time limit, and the task
        // must run either way, for it is what closes the connection.
        task();
    }
}

void ConnectionThreads::shutdown() {
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) {
        worker.thread.join();
    }
    workers_.clear();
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
