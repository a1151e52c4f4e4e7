#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

#include "app/EventPump.h"

namespace vesk {

// The core's view of the message loop of the user-interface thread. Every loop of the shell
// dispatches through here, so keyboard navigation between the controls works everywhere.
// Create it on that thread: its helper threads report back to a window of that thread.
class Win32EventPump final : public EventPump {
  public:
    Win32EventPump();
    // Follow-ups still to come are dropped; work still running finishes on its own.
    ~Win32EventPump() override;

    Win32EventPump(const Win32EventPump&) = delete;
    Win32EventPump& operator=(const Win32EventPump&) = delete;

    // Tab and arrow keys move between the controls of this window.
    void setDialogWindow(HWND window) { dialogWindow_ = window; }

    // Translates and dispatches one message.
    void dispatch(MSG& message);

    // Paints what is waiting to be painted, and nothing else: input and commands stay queued
    // for the loop that owns them, which may be a tray menu's own.
    void processMessages() override;
    void runInBackground(std::function<void()> work, std::function<void()> then) override;
    void blockingWait(int milliseconds) override;

  private:
    static LRESULT CALLBACK reportProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void followUp(WPARAM job);

    HWND dialogWindow_ = nullptr;
    HWND reportWindow_ = nullptr;  // message-only: where helper threads say they are done
    std::map<WPARAM, std::function<void()>> pending_;
    WPARAM nextJob_ = 0;
};

}  // namespace vesk
