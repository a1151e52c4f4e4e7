// Posts one window message to the running supervisor's main window, found the way a second
// start finds it, as another program on the station would.
//
// usage: post_to_supervisor MESSAGE [WPARAM]   exit code 0 when posted, 1 when no window.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const auto message = static_cast<UINT>(std::strtoul(argv[1], nullptr, 0));
    const auto wParam = static_cast<WPARAM>(argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0);
    HWND window = FindWindowW(L"TFrmVeskCommStartup", L"地磅启动服务");
    if (!window)
        return 1;
    return PostMessageW(window, message, wParam, 0) ? 0 : 1;
}
