#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "autorun/CompanionPassResult.h"
#include "autorun/CompanionPrograms.h"
#include "autorun/LaunchBrake.h"
#include "log/LogPruning.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

namespace vesk {

class IniFileEdit;

// Which companion programs the station starts and keeps running, where they lie, and the two
// switches of the weighbridge communication service; stored in bin/AutoRunConfig.ini.
class TAutoRunConfig : public CompanionSwitches {
  public:
    // stationFolder holds the executable (bin/ lies below it). The clock stamps the update-time
    // keys; the process port serves StartAll.
    TAutoRunConfig(std::string stationFolder, const Clock& clock, ProcessPort& processes);
    ~TAutoRunConfig();

    TAutoRunConfig(const TAutoRunConfig&) = delete;
    TAutoRunConfig& operator=(const TAutoRunConfig&) = delete;

    const std::string& msgInfo() const { return msgInfo_; }
    const std::string& msgInfo2() const { return msgInfo2_; }

    // The companions' switches and paths (autoWeightEnable, autoWeightPath, ...) come from
    // CompanionSwitches.
    bool commEnable = false;
    bool commTimer = false;
    std::string commHost = "127.0.0.1";
    std::string weightNow = "0";
    std::string weightPrev = "0";
    std::string weightPrev2 = "0";
    // Days the weight and tick-trace logs are kept ([Log] KeepDays; 0: for ever). Read with
    // every section, never written: a file without the key keeps looking as it did.
    int logKeepDays = kDefaultLogKeepDays;
    // The textfile collector's folder that the supervisor's figures are written to ([Metrics]
    // TextfileFolder; empty: none are written). Read like KeepDays, never written.
    std::string metricsTextfileFolder;

    bool OpenIni();
    bool CloseIni();
    bool ReadConfig(int mode);
    bool WriteConfig(int mode);
    bool StartAll(int mode);

    // Full path of AutoRunConfig.ini.
    std::string iniPath() const;
    // Why the last WriteConfig failed (naming the file); empty after a successful one.
    const std::string& lastWriteError() const { return lastWriteError_; }
    // One line per launch of the last StartAll that the platform refused, e.g.
    // "Nginx服务启动失败：<reason>"; such programs are not counted as launched.
    const std::vector<std::string>& launchFailures() const { return launchFailures_; }
    // One line per program that the last StartAll started to launch only every few passes,
    // because it is never seen running under its executable name.
    const std::vector<std::string>& brakeNotices() const { return brakeNotices_; }
    // Each companion the last StartAll looked at, in the table's order.
    const std::vector<CompanionPassResult>& companionPass() const { return companionPass_; }
    // Why the stored KeepDays was not taken (naming the value); empty when it was, or absent.
    const std::string& logKeepDaysProblem() const { return logKeepDaysProblem_; }

  private:
    void readLogKeepDays();
    void readMetricsSettings();
    // Empty when the Save reached the file, else why not (naming the file).
    std::string saveSections(int mode);
    void writeSections(IniFileEdit& edit, int mode);

    std::string stationFolder_;
    const Clock& clock_;
    ProcessPort& processes_;
    std::string msgInfo_;
    std::string msgInfo2_;
    std::unique_ptr<IniFile> iniFile;
    std::string lastWriteError_;
    std::string logKeepDaysProblem_;
    std::vector<std::string> launchFailures_;
    std::vector<std::string> brakeNotices_;
    std::vector<CompanionPassResult> companionPass_;
    std::map<int, LaunchBrake> launchBrakes_;  // by program code, while the program is watched
};

// The one instance, alive from the main window's start-up to Exit.
extern std::unique_ptr<TAutoRunConfig> AutoRunConfig;
void CreateAutoRunConfig(const std::string& stationFolder, const Clock& clock,
                         ProcessPort& processes);
void FreeAutoRunConfig();

}  // namespace vesk
