/*
 * Implements openSerialPort with libserialport. It looks the name up and opens it read-write, then
 * claims it for this process and sets framing, no flow control, and DTR and RTS low. The handle is
 * wrapped in LibSerialPort, which reads with a blocking timeout and closes and frees the port when
 * destroyed. A name libserialport cannot look up goes to openNativeSerialPort instead. Each
 * failing step sets `error` and returns nullptr.
 */
#include "SerialPort.h"

#include <libserialport.h>

#include "NativeSerialPort.h"

namespace vesk {
namespace {

// Parity::None, and any value outside the listed cases, falls through to SP_PARITY_NONE.
sp_parity toSpParity(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return SP_PARITY_ODD;
        case Parity::Even:
            return SP_PARITY_EVEN;
        case Parity::Mark:
            return SP_PARITY_MARK;
        case Parity::Space:
            return SP_PARITY_SPACE;
        case Parity::None:
            break;
    }
    return SP_PARITY_NONE;
}

// Appends the library's last error message to `what`, or a fixed fallback text when there is none,
// and frees the message.
std::string lastError(const std::string& what) {
    char* message = sp_last_error_message();
    std::string text = what + "：" + (message != nullptr ? message : "未知错误");
    sp_free_error_message(message);
    return text;
}

class LibSerialPort final : public SerialPort {
  public:
    explicit LibSerialPort(sp_port* port) : port_(port) {}
    ~LibSerialPort() override {
        sp_close(port_);
        sp_free_port(port_);
    }
    LibSerialPort(const LibSerialPort&) = delete;
    LibSerialPort& operator=(const LibSerialPort&) = delete;

    // The result is the number of bytes read before the timeout, so zero means the wait expired
    // with no data; only a negative result is a failure.
    ReadResult read(char* buffer, std::size_t capacity, int timeoutMs) override {
        const sp_return result =
            sp_blocking_read(port_, buffer, capacity, static_cast<unsigned>(timeoutMs));
        if (result < 0) {
            return {0, true, lastError("读串口失败")};
        }
        return {static_cast<std::size_t>(result), false, {}};
    }

    // Looks the port up again by its own name, so a device that has gone away fails the lookup;
    // the probe is freed either way.
    bool stillPresent() const override {
        sp_port* probe = nullptr;
        const bool present = sp_get_port_by_name(sp_get_port_name(port_), &probe) == SP_OK;
        sp_free_port(probe);
        return present;
    }

    bool configure(const SerialSettings& settings, std::string& error) {
        // The && chain stops at the first setting the port refuses, so the error text belongs to
        // that step.
        const bool ok = sp_set_baudrate(port_, settings.baudRate) == SP_OK &&
                        sp_set_bits(port_, settings.dataBits) == SP_OK &&
                        sp_set_parity(port_, toSpParity(settings.parity)) == SP_OK &&
                        sp_set_stopbits(port_, settings.stopBits) == SP_OK &&
                        sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) == SP_OK &&
                        sp_set_dtr(port_, SP_DTR_OFF) == SP_OK &&
                        sp_set_rts(port_, SP_RTS_OFF) == SP_OK;
        if (!ok) {
            error = lastError("串口" + settings.portName + "设置失败");
        }
        return ok;
    }

  private:
    sp_port* port_;
};

}  // namespace

std::unique_ptr<SerialPort> openSerialPort(const SerialSettings& settings, std::string& error) {
    sp_port* port = nullptr;
    if (sp_get_port_by_name(settings.portName.c_str(), &port) != SP_OK) {
        return openNativeSerialPort(settings, error);
    }
    // No LibSerialPort owns the port yet, so every early return here closes and frees it by hand.
    if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
        error = lastError("串口" + settings.portName + "打开失败");
        sp_free_port(port);
        return nullptr;
    }
    if (!claimSerialPort(port)) {
        error = "串口" + settings.portName + "已被其他程序占用";
        sp_close(port);
        sp_free_port(port);
        return nullptr;
    }
    auto opened = std::make_unique<LibSerialPort>(port);
    // On failure `opened` is destroyed on return, which closes and frees the port.
    if (!opened->configure(settings, error)) {
        return nullptr;
    }
    return opened;
}

}  // namespace vesk
