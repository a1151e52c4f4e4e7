#pragma once

#include <functional>

namespace vesk {

// The window's event loop as the core sees it.
class EventPump {
  public:
    virtual ~EventPump() = default;

    // Lets pending events run and returns. A shell may hold back input here: a loop of its own
    // (a tray menu's, say) may be waiting for it.
    virtual void processMessages() = 0;

    // Runs work on a helper thread and returns at once; then runs on this thread, from the event
    // loop, once the work is done. Nothing waits meanwhile, so every loop (a tray menu's or a
    // message box's included) keeps handling its own input while a slow exchange goes on. When
    // the program ends first, then never runs and the work is left to finish on its own: it must
    // own everything it uses.
    virtual void runInBackground(std::function<void()> work, std::function<void()> then) = 0;

    // A plain wait that blocks this thread: nothing is painted and no timer fires meanwhile.
    virtual void blockingWait(int milliseconds) = 0;
};

}  // namespace vesk
