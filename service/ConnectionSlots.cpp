/*
 * Tracks which sockets hold one of a fixed number of connection slots, all under one mutex.
 * acquire admits a socket while fewer than capacity slots are unevicted, and otherwise first
 * evicts the one that has waited longest. waiting marks a slot as idle, serving takes it back
 * unless it was evicted, and release removes the entry. An evicted entry stays in the list until
 * released but no longer counts toward capacity.
 */
#include "ConnectionSlots.h"

#include <algorithm>

#include "ConnectionSocket.h"

namespace vesk {

ConnectionSlots::ConnectionSlots(std::size_t capacity) : capacity_(capacity) {
    slots_.reserve(capacity);
}

bool ConnectionSlots::acquire(socket_t sock) {
    std::lock_guard lock(mutex_);
    const auto inUse =
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.evicted; });
    // Example: with capacity 2, one busy slot and one waiting slot, a third acquire evicts the
    // waiting one and succeeds. The list then has 3 entries, 2 of them unevicted.
    if (static_cast<std::size_t>(inUse) >= capacity_ && !evictLongestWaiting()) {
        return false;
    }
    // A new slot is not waiting, so it cannot be evicted until waiting is called for it.
    slots_.push_back({sock, false, false, Clock::now()});
    return true;
}

void ConnectionSlots::release(socket_t sock) {
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(),
                                   [sock](const Slot& each) { return each.sock == sock; });
    // An unknown socket is ignored.
    if (slot != slots_.end()) {
        slots_.erase(slot);
    }
}

void ConnectionSlots::waiting(socket_t sock) {
    std::lock_guard lock(mutex_);
    if (Slot* slot = find(sock)) {
        slot->waiting = true;
        // waitingSince is reset on each call, so the longest wait is measured from the latest one.
        slot->waitingSince = Clock::now();
    }
}

bool ConnectionSlots::serving(socket_t sock) {
    std::lock_guard lock(mutex_);
    Slot* slot = find(sock);
    // An unknown or evicted socket returns false and keeps its state.
    if (slot == nullptr || slot->evicted) {
        return false;
    }
    slot->waiting = false;
    return true;
}

ConnectionSlots::Slot* ConnectionSlots::find(socket_t sock) {
    const auto slot = std::find_if(slots_.begin(), slots_.end(),
                                   [sock](const Slot& each) { return each.sock == sock; });
    return slot == slots_.end() ? nullptr : &*slot;
}

bool ConnectionSlots::evictLongestWaiting() {
    Slot* longest = nullptr;
    for (auto& slot : slots_) {
        // Only waiting, unevicted slots qualify. The strict < keeps the first one found when wait
        // times are equal.
        if (slot.waiting && !slot.evicted &&
            (longest == nullptr || slot.waitingSince < longest->waitingSince)) {
            longest = &slot;
        }
    }
    if (longest == nullptr) {
        return false;
    }
    evict(*longest);
    return true;
}

bool ConnectionSlots::holds(socket_t sock) {
    std::lock_guard lock(mutex_);
    const Slot* slot = find(sock);
    return slot != nullptr && !slot->evicted;
}

void ConnectionSlots::closeWaiting() {
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot.waiting && !slot.evicted) {
            evict(slot);
        }
    }
}

void ConnectionSlots::evict(Slot& slot) {
    // Its thread wakes to the end of the stream, finds the slot given up and closes the socket.
    slot.evicted = true;
    // The socket is shut down but not closed here; it stays in the list until release.
    shutdownConnection(slot.sock);
}

}  // namespace vesk
