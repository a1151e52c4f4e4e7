#pragma once

namespace vesk {

// One companion program's launch history across supervisor passes. A program that is launched
// and yet never found running under its executable name (a launcher that hands over to a helper
// of another name, or a program that dies at once) would otherwise be launched on every pass,
// each time leaving one more helper behind; after enough such passes it is launched only every
// few passes, until it is seen running again.
class LaunchBrake {
  public:
    // Launches in a row never followed by the program running, before the brake comes on.
    static constexpr int kUnseenLaunchesToBrake = 10;
    // While braked, a launch is made on every this many passes.
    static constexpr int kBrakedLaunchEvery = 10;

    // A pass found the program not running. True when this pass is to launch it.
    bool notRunning();
    // The launch this pass decided on was made.
    void launched();
    // True once, on the pass on which the brake came on.
    bool takeBrakeNotice();
    bool braked() const { return braked_; }

  private:
    bool launchedLastPass_ = false;
    int unseenLaunches_ = 0;
    int passesSinceLaunch_ = 0;
    bool braked_ = false;
    bool notice_ = false;
};

}  // namespace vesk
