#pragma once

#include <memory>
#include <string>

#include "platform/InstanceLock.h"

namespace vesk {

// What a start of the station does once it knows whether another copy already runs.
enum class StartRole {
    HandOverToRunningCopy,  // ask the running copy to come forward, then end quietly
    RunAsFirstCopy,
};

struct StationStart {
    std::unique_ptr<InstanceLock> lock;  // held for the whole run
    StartRole role;
};

// The first steps of every start, before any window: the log folders, the site settings, then
// the one-copy lock called lockName.
StationStart beginStationStart(const std::string& lockName);

// A lock that could not be made must not keep the station from supervising: the start goes on
// as the first copy, and the log says why there is no lock.
StartRole startRoleFor(const InstanceLock& lock);

}  // namespace vesk
