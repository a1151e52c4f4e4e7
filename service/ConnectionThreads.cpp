#include "ConnectionThreads.h"

#include <memory>
#include <system_error>
#include <thread>

namespace vesk {

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    // Shared, so that the task survives a thread that cannot be started.
    auto shared = std::make_shared<std::function<void()>>(std::move(task));
    try {
        // Detached: nothing is left to join once it ends, so nothing piles up between
        // connections. shutdown() waits for it through the count instead.
        std::thread([this, shared]() mutable {
            (*shared)();
            shared.reset();
            finished();
        }).detach();
    } catch (const std::system_error&) {
        // Out of threads: serve it here. Its request has a short time limit, and the task
        // must run either way, for it is what closes the connection.
        (*shared)();
        finished();
    }
}

void ConnectionThreads::finished() {
    std::lock_guard lock(mutex_);
    --running_;
    // Under the lock: once shutdown() sees the count at zero this object may be gone.
    if (running_ == 0) {
        allFinished_.notify_all();
    }
}

void ConnectionThreads::shutdown() {
    std::unique_lock lock(mutex_);
    allFinished_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace vesk
