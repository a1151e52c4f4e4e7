#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "app/win32/Win32MainWindow.h"
#include "app/win32/Win32StationShell.h"
#include "log/DailyLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Http.h"
#include "platform/Processes.h"
#include "settings/UMyUtils.h"

using namespace vesk;

namespace {

constexpr const wchar_t* kInstanceLockName = L"维斯地磅服务";

// A second start only brings the running copy's window forward: no window, icon or log line.
void activateRunningCopy() {
    HWND running = FindWindowW(kMainWindowClass, kMainWindowCaption);
    if (!running)
        return;
    ShowWindow(running, SW_RESTORE);
    BringWindowToTop(running);
    ShowWindow(running, SW_SHOW);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    InitLogPaths();
    InitSiteSettings();

    // Without a namespace prefix: one lock per log-on session. A failure to create it is not
    // reported; the program then runs as the first copy.
    HANDLE lock = CreateMutexW(nullptr, TRUE, kInstanceLockName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        activateRunningCopy();
        return 0;
    }

    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    int exitCode = 0;
    {
        const std::unique_ptr<HttpPort> http = makeHttpClient();
        std::unique_ptr<Win32StationShell> shell;
        try {
            shell = std::make_unique<Win32StationShell>(instance, systemProcesses(), *http,
                                                        systemClock(), executableFolder());
            shell->start();
        } catch (...) {
            // The start-up sequence reports its own errors; anything else ends the run quietly
            // and the system releases the lock with the process.
            return 0;
        }
        exitCode = shell->run();
    }
    if (lock) {
        ReleaseMutex(lock);
        CloseHandle(lock);
    }
    return exitCode;
}
