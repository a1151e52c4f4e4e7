#pragma once

#include <windows.h>

#include "app/EventPump.h"

namespace vesk {

// The core's view of the message loop of the user-interface thread. Every loop of the shell
// dispatches through here, so keyboard navigation between the controls works everywhere.
class Win32EventPump final : public EventPump {
  public:
    // Tab and arrow keys move between the controls of this window.
    void setDialogWindow(HWND window) { dialogWindow_ = window; }

    // Translates and dispatches one message.
    void dispatch(MSG& message);

    void processMessages() override;
    void runWhilePumping(const std::function<void()>& work) override;
    void blockingWait(int milliseconds) override;

  private:
    // Dispatches every queued message; false when WM_QUIT came (it is posted again so the
    // outermost loop still ends), with its exit code.
    bool drainQueue(int& quitCode);

    HWND dialogWindow_ = nullptr;
};

}  // namespace vesk
