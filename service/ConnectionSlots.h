#pragma once

#include "Httplib.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

namespace vesk {

// The connections served at once, up to a fixed number. A kept-alive connection waiting for
// its next request holds a slot without doing anything; when every slot is taken, a new
// connection takes the slot of the one that has waited longest, which is shut down, rather
// than being turned away while idle connections sit on the slots. A new connection is not
// idle yet (its first request has a short time limit of its own), so when every slot is busy
// with a first or a current request a new connection is refused.
class ConnectionSlots {
  public:
    explicit ConnectionSlots(std::size_t capacity);

    // A slot for a new connection. False when no slot is free or idle.
    bool acquire(socket_t sock);
    void release(socket_t sock);
    // The connection waits for its next request: from now on it may give up its slot.
    void waiting(socket_t sock);
    // Its next request has begun. False when it gave up its slot before: it must end.
    bool serving(socket_t sock);
    // False once the connection has given up its slot.
    bool holds(socket_t sock);
    // Shuts down every waiting connection, for a server that stops: none waits out its time.
    void closeWaiting();

  private:
    using Clock = std::chrono::steady_clock;

    struct Slot {
        socket_t sock = INVALID_SOCKET;
        bool waiting = false;
        bool evicted = false;
        Clock::time_point waitingSince;
    };

    Slot* find(socket_t sock);
    bool evictLongestWaiting();
    static void evict(Slot& slot);

    std::size_t capacity_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
};

}  // namespace vesk
