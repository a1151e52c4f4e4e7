/*
 * Runs one companion pass over the programs the mode selects. For each one it checks the switch
 * and the path, looks for the program among the running processes by its executable name, asks
 * that program's LaunchBrake whether to launch, and launches it through the process port. The pass
 * records what it saw in companionPass_, the restarted and already-running name fragments in
 * msgInfo_ and msgInfo2_, refused launches in launchFailures_, and brake notices in brakeNotices_;
 * all of these are cleared at the start. Only launchBrakes_, keyed by program code, carries over
 * from one pass to the next.
 */
#include <string_view>

#include "autorun/SummaryText.h"
#include "autorun/UnitAutoRunConfig.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "proc/ProcessUtils.h"

namespace vesk {
namespace {

// A launch that throws becomes a refusal with reason Raised, so one bad path does not end the
// whole pass.
LaunchResult launchCompanion(ProcessPort& processes, const std::string& path) {
    try {
        return processes.launch(path, folderOf(path), ShowMode::Normal);
    } catch (...) {
        return {false, {LaunchRefusal::Reason::Raised, path, {}}};
    }
}

// substr(1) drops the leading comma of passFragment, so ",Nginx服务" gives "Nginx服务".
std::string brakeNotice(const CompanionProgram& companion) {
    return std::string(companion.passFragment).substr(1) + "启动后始终未见" + companion.exeName +
           "运行，改为每5分钟启动一次!";
}

}  // namespace

bool TAutoRunConfig::StartAll(int mode) {
    bool launchedAny = false;
    msgInfo_.clear();
    msgInfo2_.clear();
    launchFailures_.clear();
    brakeNotices_.clear();
    companionPass_.clear();
    try {
        for (const CompanionProgram& companion : kCompanionPrograms) {
            if (!modeSelects(mode, companion.code))
                continue;
            // The entry is made before any skip, so every selected program has a result, even one
            // that is switched off.
            CompanionPassResult& seen = companionPass_.emplace_back();
            seen.program = &companion;
            const std::string path = trimText(this->*companion.path);
            // Switched off, or no file at the path: the brake history is dropped, so switching the
            // program back on starts its count afresh.
            if (!(this->*companion.enabled) || !fileExists(path)) {
                launchBrakes_.erase(companion.code);
                continue;
            }
            if (IsProcessRunning(companion.exeName, processes_)) {
                seen.running = true;
                launchBrakes_.erase(companion.code);
                msgInfo2_ += companion.passFragment;
                continue;
            }
            LaunchBrake& brake = launchBrakes_[companion.code];
            // notRunning must come before takeBrakeNotice, because notRunning is the call that
            // turns the brake on and raises the notice.
            const bool launchNow = brake.notRunning();
            if (brake.takeBrakeNotice())
                brakeNotices_.push_back(brakeNotice(companion));
            if (!launchNow)
                continue;
            const LaunchResult launch = launchCompanion(processes_, path);
            if (launch.started) {
                seen.running = seen.launched = true;
                brake.launched();
                launchedAny = true;
                msgInfo_ += companion.passFragment;
            } else {
                // Reporting a refused launch as a restart would hide a broken path for good.
                const std::string program = std::string(companion.passFragment).substr(1);
                launchFailures_.push_back(program + "启动失败：" +
                                          describeLaunchRefusal(launch.refusal));
            }
        }
    } catch (...) {
        // A throw mid-pass returns false and leaves both summaries unclosed.
        return false;
    }
    closeSummary(msgInfo_, " 等意外退出已重新启动!");
    closeSummary(msgInfo2_, " 等正常运行中！无需重启!");
    return launchedAny;
}

}  // namespace vesk
