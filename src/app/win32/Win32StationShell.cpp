#include "app/win32/Win32StationShell.h"

namespace vesk {

Win32StationShell::Win32StationShell(HINSTANCE instance, ProcessPort& processes, HttpPort& http,
                                     const Clock& clock, std::string exeFolder)
    : window_(instance),
      form_(FormPorts{window_, minuteTimer_, weightTimer_, pump_, processes, http, clock,
                      std::move(exeFolder)}) {
    window_.attach(form_);
    pump_.setDialogWindow(window_.handle());
    minuteTimer_.attach(window_.handle(), [this] { form_.minuteTimerTimer(); });
    weightTimer_.attach(window_.handle(), [this] { form_.weightTimerTimer(); });
    window_.setTimerHandler([this](UINT_PTR id) {
        if (id == minuteTimer_.id())
            minuteTimer_.fire();
        else if (id == weightTimer_.id())
            weightTimer_.fire();
    });
}

void Win32StationShell::start() {
    // Windows always has a notification area; a restarted one announces itself.
    form_.StartUp(true);
}

int Win32StationShell::run() {
    // An Exit chosen while the start-up sequence still ran (from its error message box) has
    // already posted its quit; the loop below ends on it at once.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        pump_.dispatch(message);
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

}  // namespace vesk
