#pragma once

#include <windows.h>

#include <string>

#include "SerialSettings.h"

namespace vesk {

// The device path the system opens for a port name from the settings: "COM3" and "COM12"
// both become "\\.\COMn" (the plain name only works up to COM9); a name that already is a
// device path is kept.
std::wstring serialDevicePath(const std::string& portName);

// Why the port could not be opened, for the log and the HTTP reply. The driver refuses a
// port that another program holds with "access denied".
std::string describeOpenFailure(const std::string& portName, DWORD error);

// Puts the settings' framing into `dcb` with no flow control of any kind and DTR and RTS held
// low; everything else in `dcb` (the driver's own fields) is kept.
void applySerialSettings(DCB& dcb, const SerialSettings& settings);

}  // namespace vesk
