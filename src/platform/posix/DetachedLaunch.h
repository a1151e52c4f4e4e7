#pragma once

#include <string>
#include <vector>

#include "platform/Processes.h"

namespace vesk::posix {

// Runs argv[0] with the given arguments, detached from us in a session of its own, its
// standard streams on /dev/null, in workFolder (empty: ours). Says why when the program could
// not be started; never leaves a zombie.
LaunchResult spawnDetached(std::vector<std::string> argvText, const std::string& workFolder);

}  // namespace vesk::posix
