#pragma once

#include <string>
#include <vector>

namespace vesk {

// The serial ports below a device folder: the adapters' serial/by-id names first (they stay
// the same when the adapter is plugged into another socket), then ttyS*, ttyUSB* and ttyACM*
// that no by-id name stands for, each group in number order.
std::vector<std::string> listSerialPortsIn(const std::string& deviceFolder);

}  // namespace vesk
