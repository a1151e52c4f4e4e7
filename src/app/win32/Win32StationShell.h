#pragma once

#include <windows.h>

#include <string>

#include "app/UFrmVeskCommStartup.h"
#include "app/win32/Win32EventPump.h"
#include "app/win32/Win32MainWindow.h"
#include "app/win32/Win32Timer.h"

namespace vesk {

// The supervisor as one object: the Win32 window, its two timers and message loop, and the
// core form they drive.
class Win32StationShell {
  public:
    Win32StationShell(HINSTANCE instance, ProcessPort& processes, HttpPort& http,
                      const Clock& clock, std::string exeFolder);

    // Runs the start-up sequence with the window hidden.
    void start();

    // Runs the message loop until the operator's Exit; the exit code of the run.
    int run();

  private:
    Win32MainWindow window_;
    Win32Timer minuteTimer_{1, 30000};
    Win32Timer weightTimer_{2, 1000};
    Win32EventPump pump_;
    TFrmVeskCommStartup form_;
};

}  // namespace vesk
