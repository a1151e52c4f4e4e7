#include "app/win32/Win32EventPump.h"

#include <exception>
#include <thread>

namespace vesk {

namespace {

// Owns the event the helper thread sets when its work is done.
class DoneSignal {
  public:
    DoneSignal() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~DoneSignal() {
        if (handle_)
            CloseHandle(handle_);
    }
    DoneSignal(const DoneSignal&) = delete;
    DoneSignal& operator=(const DoneSignal&) = delete;

    HANDLE handle() const { return handle_; }
    void set() const { SetEvent(handle_); }

  private:
    HANDLE handle_;
};

}  // namespace

void Win32EventPump::dispatch(MSG& message) {
    if (dialogWindow_ && IsDialogMessageW(dialogWindow_, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool Win32EventPump::drainQueue(int& quitCode) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode = static_cast<int>(message.wParam);
            return false;
        }
        dispatch(message);
    }
    return true;
}

void Win32EventPump::processMessages() {
    int quitCode = 0;
    if (!drainQueue(quitCode))
        PostQuitMessage(quitCode);
}

void Win32EventPump::runWhilePumping(const std::function<void()>& work) {
    DoneSignal done;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.set();
    });

    const HANDLE handle = done.handle();
    int quitCode = 0;
    bool quitting = false;
    while (!quitting) {
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0)
            break;
        quitting = !drainQueue(quitCode);
    }
    // The application may quit (Exit) while the work still runs; the work must finish before
    // the stack it uses goes away, and the outer loop must still hear of the quit.
    worker.join();
    if (quitting)
        PostQuitMessage(quitCode);
    if (failure)
        std::rethrow_exception(failure);
}

void Win32EventPump::blockingWait(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace vesk
