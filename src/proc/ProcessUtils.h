#pragma once

#include <string>

#include "platform/Processes.h"

namespace vesk {

// True when exeName matches a reported process name: equal, or equal to its last path
// component, comparing only a to z without regard to case.
bool processNameMatches(const std::string& reportedName, const std::string& exeName);

// A process counts under a name when any of the names the system gives it matches.
bool IsProcessRunning(const std::string& exeName, ProcessPort& processes = systemProcesses());

// Terminates the first matching process in snapshot order; true when that was accepted.
bool KillProcessByName(const std::string& exeName, ProcessPort& processes = systemProcesses());

// The operator's text for a refused launch: what went wrong, with what, and the system's own
// words in parentheses.
std::string describeLaunchRefusal(const LaunchRefusal& refusal);

// Opens a file or folder the desktop's usual way; an empty or blank path opens the executable's
// folder. Always true.
bool ShellOpen(const std::string& path, ProcessPort& processes = systemProcesses());

}  // namespace vesk
