#pragma once

#include <string>
#include <vector>

namespace vesk {

// The installer's probe: "--probe [PORT] [--seconds N] [--write] [--config FILE]". Listens on
// the port (without PORT, on each port of the machine) at each common line setting, prints
// what it heard and what it read, and ends with the [Serial] lines to use; --write puts them
// into the ini file (defaultIniPath unless --config names another).
// Returns the exit code: 0 a protocol read the port, 1 none did, 2 the arguments are wrong.
int runProbeCommand(const std::vector<std::string>& arguments, const std::string& defaultIniPath);

// True when the arguments ask for the probe.
bool asksForProbe(const std::vector<std::string>& arguments);

}  // namespace vesk
