#include "app/win32/Win32EventPump.h"

#include <stdexcept>
#include <thread>
#include <utility>

namespace vesk {

namespace {

constexpr const wchar_t* kReportClass = L"VeskCommStartupWorkDone";
constexpr UINT WM_WORKDONE = WM_APP + 2;
// A window whose painting never settles must not hold the caller for ever.
constexpr int kMostPaintsPerCall = 256;

}  // namespace

Win32EventPump::Win32EventPump() {
    WNDCLASSW reportClass{};
    reportClass.lpfnWndProc = reportProc;
    reportClass.hInstance = GetModuleHandleW(nullptr);
    reportClass.lpszClassName = kReportClass;
    RegisterClassW(&reportClass);
    reportWindow_ = CreateWindowW(kReportClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!reportWindow_)
        throw std::runtime_error("cannot create the window helper threads report to");
    SetWindowLongPtrW(reportWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32EventPump::~Win32EventPump() {
    // A helper thread that finishes later posts to a window that is gone, which does nothing.
    DestroyWindow(reportWindow_);
}

LRESULT CALLBACK Win32EventPump::reportProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_WORKDONE) {
        if (auto* self =
                reinterpret_cast<Win32EventPump*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->followUp(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32EventPump::dispatch(MSG& message) {
    if (dialogWindow_ && IsDialogMessageW(dialogWindow_, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void Win32EventPump::processMessages() {
    MSG message;
    for (int painted = 0; painted < kMostPaintsPerCall &&
                          PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT);
         ++painted) {
        if (message.message == WM_QUIT) {
            // Not this call's to take: the outermost loop must still see it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchMessageW(&message);
    }
}

void Win32EventPump::runInBackground(std::function<void()> work, std::function<void()> then) {
    const WPARAM job = ++nextJob_;
    std::thread([work = std::move(work), report = reportWindow_, job] {
        try {
            work();
        } catch (...) {
            // The work reports its own failures; nothing may escape a thread.
        }
        PostMessageW(report, WM_WORKDONE, job, 0);
    }).detach();
    // The report is handled on this thread, so it cannot come before this.
    pending_.emplace(job, std::move(then));
}

void Win32EventPump::followUp(WPARAM job) {
    const auto found = pending_.find(job);
    if (found == pending_.end())
        return;
    const std::function<void()> then = std::move(found->second);
    pending_.erase(found);
    then();
}

void Win32EventPump::blockingWait(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace vesk
