#include <windows.h>

#include <algorithm>

#include "SerialDeviceSettings.h"
#include "SerialPort.h"
#include "platform/win32/WideText.h"

namespace vesk {
namespace {

class Win32SerialPort final : public SerialPort {
  public:
    explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
    ~Win32SerialPort() override { CloseHandle(handle_); }
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, int timeoutMs) override {
        if (!useReadTimeout(timeoutMs)) {
            return failure("读串口失败");
        }
        DWORD received = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
        if (!ReadFile(handle_, buffer, wanted, &received, nullptr)) {
            return failure("读串口失败");
        }
        // An unplugged USB adapter often goes on answering reads with nothing instead of
        // failing them; the port's status is what tells.
        if (received == 0 && !stillPresent()) {
            return failure("设备已移除");
        }
        return {received, false, {}};
    }

    bool stillPresent() const override {
        DWORD errors = 0;
        COMSTAT status{};
        return ClearCommError(handle_, &errors, &status) != 0;
    }

    bool configure(const SerialSettings& settings, std::string& error) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb)) {
            error = describeLastError("串口" + settings.portName + "设置失败");
            return false;
        }
        applySerialSettings(dcb, settings);
        if (!SetCommState(handle_, &dcb)) {
            error = describeLastError("串口" + settings.portName + "设置失败");
            return false;
        }
        // The line settings above already keep DTR and RTS low; lowering them once more
        // covers drivers that raised them on open. Ports without modem lines refuse this.
        EscapeCommFunction(handle_, CLRDTR);
        EscapeCommFunction(handle_, CLRRTS);
        return true;
    }

  private:
    static std::string describeLastError(const std::string& what) {
        return what + "：" + win32::systemMessage(GetLastError());
    }
    static ReadResult failure(const std::string& what) {
        return {0, true, describeLastError(what)};
    }

    // Reads return at once with whatever is waiting, else with the first bytes that come
    // within the time-out, else with nothing when it runs out.
    bool useReadTimeout(int timeoutMs) {
        const DWORD wanted = static_cast<DWORD>(std::max(timeoutMs, 1));
        if (wanted == readTimeoutMs_) {
            return true;
        }
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = wanted;
        if (!SetCommTimeouts(handle_, &timeouts)) {
            return false;
        }
        readTimeoutMs_ = wanted;
        return true;
    }

    HANDLE handle_;
    DWORD readTimeoutMs_ = 0;
};

}  // namespace

std::unique_ptr<SerialPort> openSerialPort(const SerialSettings& settings, std::string& error) {
    const std::wstring path = serialDevicePath(settings.portName);
    // No sharing: a second reader is refused instead of both getting half of the bytes.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = describeOpenFailure(settings.portName, GetLastError());
        return nullptr;
    }
    auto port = std::make_unique<Win32SerialPort>(handle);
    if (!port->configure(settings, error)) {
        return nullptr;
    }
    return port;
}

}  // namespace vesk
