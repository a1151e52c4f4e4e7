#pragma once

#include <memory>
#include <string>

#include "SerialPort.h"

namespace vesk {

// Opens the port the settings name: a serial port, or a serial device server's raw TCP
// connection for a name `tcp://HOST:PORT` (whose serial settings are the server's own). On
// failure returns nullptr and says why in `error`, naming the port.
std::unique_ptr<SerialPort> openIndicatorPort(const SerialSettings& settings, std::string& error);

}  // namespace vesk
