/*
 * Reads and writes AutoRunConfig.ini in the station's bin folder: the comm switches and the switch
 * and path of each companion program the mode selects. Each read or write opens the file through
 * OpenIni, which first creates the folder, and closes it through CloseIni afterwards. Both build
 * in msgInfo_ a summary of the switched-on programs. A write gathers every key into one
 * IniFileEdit and commits it once. CreateAutoRunConfig builds the single global instance and reads
 * it with mode 0, and FreeAutoRunConfig drops it.
 */
#include "autorun/UnitAutoRunConfig.h"
#include "autorun/SummaryText.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/IniFileEdit.h"
#include "platform/Text.h"

namespace vesk {

// Set by CreateAutoRunConfig and dropped by FreeAutoRunConfig.
std::unique_ptr<TAutoRunConfig> AutoRunConfig;

namespace {

// The comm settings' code in a mode, checked the same way as the companion codes in
// kCompanionPrograms.
constexpr int kCommCode = 1;
constexpr const char* kCommSection = "veskComm";
constexpr const char* kLogSection = "Log";
constexpr const char* kMetricsSection = "Metrics";

// For example, prefix "Nginx" with suffix "Enable" gives the key "NginxEnable".
std::string key(const CompanionProgram& program, const char* suffix) {
    return std::string(program.keyPrefix) + suffix;
}

// A missing key reads as "0". Only "1", after trimming, counts as on, so "2" or "yes" read as off.
bool readFlag(const IniFile& ini, const char* section, const std::string& name) {
    return trimText(ini.readString(section, name, "0")) == "1";
}

const char* flagText(bool flag) {
    return flag ? "1" : "0";
}

}  // namespace

TAutoRunConfig::TAutoRunConfig(std::string stationFolder, const Clock& clock,
                               ProcessPort& processes)
    : stationFolder_(std::move(stationFolder)), clock_(clock), processes_(processes) {}

TAutoRunConfig::~TAutoRunConfig() = default;

std::string TAutoRunConfig::iniPath() const {
    return joinPath(joinPath(stationFolder_, "bin"), "AutoRunConfig.ini");
}

// Replaces any file already open. Returns false when the folder cannot be created or the open
// throws.
bool TAutoRunConfig::OpenIni() {
    try {
        if (!forceFolders(folderOf(iniPath())))
            return false;
        iniFile = std::make_unique<IniFile>(iniPath());
        return true;
    } catch (...) {
        return false;
    }
}

bool TAutoRunConfig::CloseIni() {
    try {
        iniFile.reset();
        return true;
    } catch (...) {
        return false;
    }
}

// Returns true when the file cannot be opened; only a throw while reading gives false. A mode of 0
// or less also reads the Log and Metrics sections.
bool TAutoRunConfig::ReadConfig(int mode) {
    msgInfo_.clear();
    // When the file cannot be opened, the fields keep their values and the summary stays empty.
    if (!OpenIni())
        return true;
    bool ok = true;
    try {
        if (modeSelects(mode, kCommCode)) {
            commEnable = readFlag(*iniFile, kCommSection, "CommEnable");
            commTimer = readFlag(*iniFile, kCommSection, "CommTimer");
        }
        for (const CompanionProgram& program : kCompanionPrograms) {
            if (!modeSelects(mode, program.code))
                continue;
            this->*program.enabled = readFlag(*iniFile, program.section, key(program, "Enable"));
            this->*program.path =
                trimText(iniFile->readString(program.section, key(program, "Path"), ""));
            if (this->*program.enabled)
                msgInfo_ += program.configFragment;
        }
        if (mode <= 0) {
            readLogKeepDays();
            readMetricsSettings();
        }
    } catch (...) {
        ok = false;
    }
    // The file is closed whether or not the reads threw.
    CloseIni();
    closeSummary(msgInfo_, " 等需要开机自启动!");
    return ok;
}

// A blank or missing KeepDays gives the default with no problem text. Any other value that is not
// a whole, non-negative number also gives the default, but records the problem. from_chars must
// use up the whole text: for "7d" it stops after the 7, so end falls short and the value is
// rejected.
void TAutoRunConfig::readLogKeepDays() {
    logKeepDays = kDefaultLogKeepDays;
    logKeepDaysProblem_.clear();
    const std::string text = trimText(iniFile->readString(kLogSection, "KeepDays", ""));
    if (text.empty())
        return;
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error == std::errc() && end == text.data() + text.size() && days >= 0) {
        logKeepDays = days;
        return;
    }
    logKeepDaysProblem_ = "日志保留天数设置无效(KeepDays=" + text + ")，按" +
                          std::to_string(kDefaultLogKeepDays) + "天保留";
}

void TAutoRunConfig::readMetricsSettings() {
    metricsTextfileFolder = trimText(iniFile->readString(kMetricsSection, "TextfileFolder", ""));
}

bool TAutoRunConfig::WriteConfig(int mode) {
    msgInfo_.clear();
    if (!OpenIni()) {
        // Nothing was saved, so the page must not be told it was.
        lastWriteError_ = "Unable to write to " + iniPath() + ": its folder cannot be created";
        return false;
    }
    // Success clears any earlier error, because saveSections then returns an empty string.
    lastWriteError_ = saveSections(mode);
    CloseIni();
    if (!lastWriteError_.empty())
        return false;  // the fragments gathered so far stay, unfinished
    closeSummary(msgInfo_, " 等实时监控服务!");
    return true;
}

// Every key goes into one edit of the file, replaced once at the end: each replacement is a
// chance for a virus scanner to hold the file. A key that cannot be stored stops the Save
// there, and the keys before it are still written.
std::string TAutoRunConfig::saveSections(int mode) {
    std::string failure;
    try {
        IniFileEdit edit(*iniFile);
        // The inner try lets the commit still run after a key fails, so the keys before it are
        // written. The outer handler keeps the first failure's text rather than a later commit
        // error.
        try {
            writeSections(edit, mode);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        edit.commit();
    } catch (const std::exception& e) {
        if (failure.empty())
            failure = e.what();
    } catch (...) {
        // An exception that is not a std::exception carries no text, so the message names the path
        // instead.
        failure = "Unable to write to " + iniPath();
    }
    return failure;
}

void TAutoRunConfig::writeSections(IniFileEdit& edit, int mode) {
    if (modeSelects(mode, kCommCode)) {
        edit.writeString(kCommSection, "CommEnable", flagText(commEnable));
        edit.writeString(kCommSection, "CommTimer", flagText(commTimer));
        // Each section written gets stamped with the clock's current local time.
        edit.writeString(kCommSection, "CommUpdateTime",
                         formatLocalTime(clock_.now(), "yyyy-MM-dd HH:mm:ss"));
    }
    for (const CompanionProgram& program : kCompanionPrograms) {
        if (!modeSelects(mode, program.code))
            continue;
        edit.writeString(program.section, key(program, "Enable"), flagText(this->*program.enabled));
        edit.writeString(program.section, key(program, "Path"), trimText(this->*program.path));
        edit.writeString(program.section, key(program, "UpdateTime"),
                         formatLocalTime(clock_.now(), "yyyy-MM-dd HH:mm:ss"));
        if (this->*program.enabled)
            msgInfo_ += program.configFragment;
    }
}

void CreateAutoRunConfig(const std::string& stationFolder, const Clock& clock,
                         ProcessPort& processes) {
    AutoRunConfig = std::make_unique<TAutoRunConfig>(stationFolder, clock, processes);
    // The result is ignored: if the file cannot be opened, the fields keep their defaults.
    AutoRunConfig->ReadConfig(0);
}

void FreeAutoRunConfig() {
    try {
        AutoRunConfig.reset();
    } catch (...) {
        // Exit goes on regardless.
    }
}

}  // namespace vesk
