#include <windows.h>

#include <atomic>
#include <utility>

#include "StopSignal.h"

namespace vesk {
namespace {

std::function<void()>& stopAction() {
    static std::function<void()> action;
    return action;
}

std::atomic<bool> stopRequested{false};

// The system runs this on a thread of its own for each console event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (!stopRequested.exchange(true)) {
        stopAction()();
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // For these the system ends the process as soon as the handler returns; waiting here
        // lets the main thread finish and exit first (the system allows a few seconds).
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void callOnStopRequest(std::function<void()> onStop) {
    stopAction() = std::move(onStop);
    // A process started in a new process group ignores Ctrl+C until it asks for it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace vesk
