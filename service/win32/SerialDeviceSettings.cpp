/*
 * Windows helpers for serial ports. They turn a configured port name into a device path and turn
 * an open failure code into a message. They also write the configured framing into a DCB with flow
 * control off and DTR and RTS disabled, leaving the fields they do not set as they were.
 */
#include "SerialDeviceSettings.h"

#include "platform/win32/WideText.h"

namespace vesk {
namespace {

BYTE parityCode(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return ODDPARITY;
        case Parity::Even:
            return EVENPARITY;
        case Parity::Mark:
            return MARKPARITY;
        case Parity::Space:
            return SPACEPARITY;
        case Parity::None:
            break;
    }
    return NOPARITY;
}

}  // namespace

// Example: "COM12:" becomes "\\.\COM12", and "\\.\COM3" is returned unchanged because it already
// starts with two backslashes.
std::wstring serialDevicePath(const std::string& portName) {
    std::wstring name = win32::toWide(portName);
    if (name.rfind(L"\\\\", 0) == 0) {
        return name;
    }
    // "COM3:" is how older programs wrote the name.
    if (!name.empty() && name.back() == L':') {
        name.pop_back();
    }
    return L"\\\\.\\" + name;
}

std::string describeOpenFailure(const std::string& portName, DWORD error) {
    // Both access denied and a sharing violation give the port-in-use message; any other code gets
    // the system's own text.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        return "串口" + portName + "已被其他程序占用";
    }
    return "串口" + portName + "打开失败：" + win32::systemMessage(error);
}

void applySerialSettings(DCB& dcb, const SerialSettings& settings) {
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityCode(settings.parity);
    // Any stop-bit value other than 2 gives one stop bit.
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    // Parity checking is turned on only when a parity is chosen.
    dcb.fParity = settings.parity == Parity::None ? FALSE : TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // A framing or parity error must not stop all further reads until it is cleared.
    dcb.fAbortOnError = FALSE;
}

}  // namespace vesk
