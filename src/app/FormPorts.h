#pragma once

#include <string>

#include "app/EventPump.h"
#include "app/MainWindowView.h"
#include "app/Timer.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Processes.h"

namespace vesk {

// Everything the main window needs from outside the core.
struct FormPorts {
    MainWindowView& view;
    Timer& minuteTimer;
    Timer& weightTimer;
    EventPump& pump;
    ProcessPort& processes;
    HttpPort& http;
    const Clock& clock;
    std::string exeFolder;  // the station folder, without a trailing separator
};

}  // namespace vesk
