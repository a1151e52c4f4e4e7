#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "SerialPortList.h"
#include "platform/win32/WideText.h"

namespace vesk {
namespace {

// "COM3" before "COM12"; names of other forms after them, by name.
bool comesBefore(const std::string& a, const std::string& b) {
    const auto order = [](const std::string& name) {
        const long number = name.rfind("COM", 0) == 0 ? std::atol(name.c_str() + 3) : 0L;
        return std::make_tuple(number == 0, number, name);
    };
    return order(a) < order(b);
}

}  // namespace

// The system's serial device map lists every port a driver has made, by its COM name.
std::vector<std::string> listSerialPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[256] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result == ERROR_SUCCESS && type == REG_SZ && data[0] != L'\0') {
            ports.push_back(win32::fromWide(data));
        }
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), comesBefore);
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace vesk
