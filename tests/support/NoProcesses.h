#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Processes.h"

namespace vesk::test {

// For code that is handed a process port but must never touch a process: reading and writing
// the configuration.
class NoProcesses final : public ProcessPort {
  public:
    std::vector<ProcessEntry> snapshot() override { return {}; }
    bool terminate(std::int64_t) override { return false; }
    LaunchResult launch(const std::string&, const std::string&, ShowMode) override { return {}; }
    LaunchResult shellOpen(const std::string&) override { return {}; }
};

}  // namespace vesk::test
