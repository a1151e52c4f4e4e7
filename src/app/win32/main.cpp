#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "app/StationStart.h"
#include "app/win32/Win32MainWindow.h"
#include "app/win32/Win32StationShell.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Http.h"
#include "platform/Processes.h"
#include "platform/win32/ShellApartment.h"

using namespace vesk;

namespace {

constexpr const char* kInstanceLockName = "维斯地磅服务";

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
    // The lock, a named mutex of the log-on session, is held for the whole run.
    const StationStart start = beginStationStart(kInstanceLockName);
    if (start.role == StartRole::HandOverToRunningCopy) {
        activateRunningCopy();
        return 0;
    }

    // Before the first shell call: the start-up sequence may already launch the service.
    win32::enterShellApartment();
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // Lives as long as the process: Exit does not wait for a weight read still under way, whose
    // helper thread may be using the client until the process ends.
    HttpPort& http = *makeHttpClient().release();
    std::unique_ptr<Win32StationShell> shell;
    try {
        shell = std::make_unique<Win32StationShell>(instance, systemProcesses(), http,
                                                    systemClock(), executableFolder());
        shell->start();
    } catch (...) {
        // The start-up sequence reports its own errors; anything else ends the run quietly.
        return 0;
    }
    // The lock goes with the end of the run.
    return shell->run();
}
