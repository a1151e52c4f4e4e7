#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DecimalValue.h"
#include "Protocol.h"
#include "SerialSettings.h"

namespace vesk {

struct ServiceSettings {
    static constexpr int kDefaultHttpPort = 44444;

    SerialSettings serial;
    Protocol protocol = Protocol::Auto;
    // The frame layout for Protocol::Pattern, a regular expression as written in the file.
    std::string pattern;
    std::int64_t stableWindowMs = 1000;
    // Zero: one step of the indicator's last digit.
    DecimalValue division;
    int httpPort = kDefaultHttpPort;

    // With no port named there is no indicator to read: the station runs on the simulator.
    bool usesSimulator() const {
        return protocol == Protocol::Simulator || serial.portName.empty();
    }
};

// Reads the service's ini file. A missing file gives the defaults; a value that cannot be
// used is reported through `log` and replaced by its default, so one typo never stops the
// weighbridge.
ServiceSettings loadServiceSettings(const std::string& iniPath,
                                    const std::function<void(const std::string&)>& log);

// One line describing the settings in force, for the log at start-up.
std::string describeSettings(const ServiceSettings& settings);

// The line settings as installers write them: "9600 8N1", "1200 7E1".
std::string describeLine(const SerialSettings& serial);

// The [Serial] keys and values that name the port, its line settings and the protocol.
std::vector<std::pair<std::string, std::string>> serialSettingsEntries(const SerialSettings& serial,
                                                                       const std::string& protocol);

// Puts those entries into the [Serial] section of the ini file, every other line kept as it
// was. Raises IniWriteError, naming the file.
void saveSerialSettings(const std::string& iniPath, const SerialSettings& serial,
                        const std::string& protocol);

}  // namespace vesk
