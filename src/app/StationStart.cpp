/*
 * Runs the shared first steps of a start in fixed order: log paths, site settings, then the
 * instance lock, whose state decides the role.
 */
#include "app/StationStart.h"

#include "log/DailyLog.h"
#include "settings/UMyUtils.h"

namespace vesk {

StationStart beginStationStart(const std::string& lockName) {
    InitLogPaths();
    InitSiteSettings();
    std::unique_ptr<InstanceLock> lock = takeInstanceLock(lockName);
    // The role is read before the lock moves into the result.
    const StartRole role = startRoleFor(*lock);
    return {std::move(lock), role};
}

StartRole startRoleFor(const InstanceLock& lock) {
    // Only HeldByAnother hands over; Acquired and Unavailable both run as first copy.
    switch (lock.state()) {
        case InstanceLockState::HeldByAnother:
            return StartRole::HandOverToRunningCopy;
        case InstanceLockState::Unavailable:
            WriteLogEx("实例锁不可用，按首个实例运行：" + lock.error(), kStartupLogCategory, true);
            return StartRole::RunAsFirstCopy;
        case InstanceLockState::Acquired:
            break;
    }
    return StartRole::RunAsFirstCopy;
}

}  // namespace vesk
