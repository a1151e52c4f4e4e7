#pragma once

#include <string>
#include <vector>

namespace vesk {

// The serial ports this machine has, by the names the settings take, in a stable order.
std::vector<std::string> listSerialPorts();

}  // namespace vesk
