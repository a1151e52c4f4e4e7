/*
 * Counts launches that are never followed by the program running; after kUnseenLaunchesToBrake of
 * them, notRunning allows a launch only after kBrakedLaunchEvery passes. Nothing here releases the
 * brake: the caller erases it.
 */
#include "autorun/LaunchBrake.h"

namespace vesk {

bool LaunchBrake::notRunning() {
    if (launchedLastPass_)
        ++unseenLaunches_;
    launchedLastPass_ = false;
    ++passesSinceLaunch_;
    if (!braked_ && unseenLaunches_ >= kUnseenLaunchesToBrake) {
        braked_ = true;
        notice_ = true;
    }
    return !braked_ || passesSinceLaunch_ >= kBrakedLaunchEvery;
}

void LaunchBrake::launched() {
    launchedLastPass_ = true;
    passesSinceLaunch_ = 0;
}

bool LaunchBrake::takeBrakeNotice() {
    const bool notice = notice_;
    notice_ = false;
    return notice;
}

}  // namespace vesk
