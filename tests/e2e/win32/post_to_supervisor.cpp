// Stands in for other programs of the station and for Explorer: posts one window message to the
// running supervisor's main window, found the way a second start finds it, or takes its tray
// icon away as a restarted Explorer would.
//
// usage: post_to_supervisor MESSAGE [WPARAM]   MESSAGE a number, or the name of a registered
//                                               message such as TaskbarCreated
//        post_to_supervisor forget-tray-icon
// Exit code 0 when done, 1 when there is no supervisor window or the call failed.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

UINT messageFromText(const char* text) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 0);
    if (end != text && *end == '\0')
        return static_cast<UINT>(number);
    const std::wstring name(text, text + std::strlen(text));  // ASCII names only
    return RegisterWindowMessageW(name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    HWND window = FindWindowW(L"TFrmVeskCommStartup", L"地磅启动服务");
    if (!window)
        return 1;
    if (std::strcmp(argv[1], "forget-tray-icon") == 0) {
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = window;
        icon.uID = 100;
        return Shell_NotifyIconW(NIM_DELETE, &icon) ? 0 : 1;
    }
    const UINT message = messageFromText(argv[1]);
    const auto wParam = static_cast<WPARAM>(argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0);
    return message != 0 && PostMessageW(window, message, wParam, 0) ? 0 : 1;
}
