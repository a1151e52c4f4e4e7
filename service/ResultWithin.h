#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vesk {

// Runs `work` on a thread of its own and waits up to `limit` for its result: nullopt when it
// takes longer. For calls the system gives no time-out of their own (a host name lookup can
// hang for as long as the name servers do); a late call finishes on its own thread and its
// result is thrown away.
template <typename Work>
auto resultWithin(Work work, std::chrono::milliseconds limit) -> std::optional<decltype(work())> {
    using Result = decltype(work());
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)]() mutable {
        Result result = work();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, limit, [&] { return shared->result.has_value(); });
    return std::move(shared->result);
}

}  // namespace vesk
