#include "SerialDeviceSettings.h"

#include "WindowsText.h"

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

std::wstring serialDevicePath(const std::string& portName) {
    std::wstring name = utf8ToWide(portName);
    if (name.rfind(L"\\\\", 0) == 0) {
        return name;
    }
    // "COM3:" is how older programs wrote the name.
    if (!name.empty() && name.back() == L':') {
        name.pop_back();
    }
    return L"\\\\.\\" + name;
}

void applySerialSettings(DCB& dcb, const SerialSettings& settings) {
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityCode(settings.parity);
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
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
