#include "ServiceSettings.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "TcpEndpoint.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/IniFileEdit.h"
#include "platform/Text.h"

namespace vesk {
namespace {

using Log = std::function<void(const std::string&)>;

// One table serves both parsing and printing; the first letters N, O, E, M and S are distinct, so
// each one alone also names a parity.
constexpr std::array<std::pair<Parity, std::string_view>, 5> kParities{{
    {Parity::None, "None"},
    {Parity::Odd, "Odd"},
    {Parity::Even, "Even"},
    {Parity::Mark, "Mark"},
    {Parity::Space, "Space"},
}};

std::optional<long long> parseInteger(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading blanks or '+' and fails on overflow; the whole text must be
    // used, so "9600x" is rejected.
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<Parity> parseParity(const std::string& text) {
    for (const auto& [parity, name] : kParities) {
        // Case is ignored, so "even", "EVEN" and "e" all give Parity::Even.
        if (equalsIgnoreAsciiCase(text, name) || equalsIgnoreAsciiCase(text, name.substr(0, 1))) {
            return parity;
        }
    }
    return std::nullopt;
}

std::string parityName(Parity parity) {
    for (const auto& [candidate, name] : kParities) {
        if (candidate == parity) {
            return std::string(name);
        }
    }
    return "None";
}

// Reads one key; an absent or empty key keeps the default silently, a value that `parse`
// rejects keeps it with a log line.
class SettingsReader {
  public:
    SettingsReader(const std::string& path, const Log& log) : ini_(path), log_(log) {}

    template <typename T, typename Parse>
    void read(const std::string& section, const std::string& key, T& target, Parse parse) {
        // Absent and blank values both trim to empty and keep the default without a log line.
        const std::string text = trimText(ini_.readString(section, key, ""));
        if (text.empty()) {
            return;
        }
        if (auto value = parse(text)) {
            target = *value;
            return;
        }
        // The log line quotes the trimmed value that was rejected.
        log_("veskComm.ini [" + section + "] " + key + "=" + text + " 无效，使用默认值");
    }

    bool isAuto(const std::string& section, const std::string& key) const {
        return equalsIgnoreAsciiCase(trimText(ini_.readString(section, key, "")), "auto");
    }

    void readText(const std::string& section, const std::string& key, std::string& target) {
        target = trimText(ini_.readString(section, key, target));
    }

    bool has(const std::string& section, const std::string& key) {
        // True only for a non-blank value.
        return !trimText(ini_.readString(section, key, "")).empty();
    }

    // As the file has it: the ini rules trim the value and take off one pair of outer quotes,
    // so quotes keep blanks at the ends.
    void readUntrimmed(const std::string& section, const std::string& key, std::string& target) {
        target = ini_.readString(section, key, target);
    }

  private:
    IniFile ini_;
    const Log& log_;
};

// Bounds are inclusive and checked on the long long, before the cast to int. For example
// DataBits=9 is rejected, logged, and the default 8 kept.
auto integerIn(long long low, long long high) {
    return [low, high](const std::string& text) -> std::optional<int> {
        const auto value = parseInteger(text);
        if (!value || *value < low || *value > high) {
            return std::nullopt;
        }
        return static_cast<int>(*value);
    };
}

std::optional<int> stopBits(const std::string& text) {
    const auto value = parseInteger(text);
    // Only 1 or 2 stop bits; "1.5" fails the integer parse.
    return value && (*value == 1 || *value == 2) ? std::optional<int>(static_cast<int>(*value))
                                                 : std::nullopt;
}

std::optional<DecimalValue> division(const std::string& text) {
    const auto value = DecimalValue::parse(text);
    // Negative divisions are rejected, while zero is accepted and described below as one count of
    // the last digit.
    return value && value->units >= 0 ? value : std::nullopt;
}

// A serial device server sets the indicator's line itself; the service's settings for it would
// change nothing, and an operator who set them should learn so rather than wonder.
void ignoreLineSettings(SettingsReader& reader, const Log& log) {
    std::string ignored;
    // Names every line key that has a value, joined with the Chinese enumeration comma, for a
    // single log line.
    for (const char* key : {"BaudRate", "DataBits", "Parity", "StopBits"}) {
        if (reader.has("Serial", key)) {
            ignored += (ignored.empty() ? "" : "、") + std::string(key);
        }
    }
    if (!ignored.empty()) {
        log("veskComm.ini [Serial] Port为串口服务器(tcp://)，" + ignored +
            "不起作用，已忽略(串口参数在串口服务器上设置)");
    }
}

}  // namespace

ServiceSettings loadServiceSettings(const std::string& iniPath, const Log& log) {
    ServiceSettings settings;
    // A missing file is not an error: the defaults are used, with a log line.
    if (!fileExists(iniPath)) {
        log("未找到配置文件" + iniPath + "，使用默认设置");
        return settings;
    }
    SettingsReader reader(iniPath, log);
    // Port is read first because it decides which line keys apply.
    reader.readText("Serial", "Port", settings.serial.portName);
    if (namesTcpEndpoint(settings.serial.portName)) {
        ignoreLineSettings(reader, log);
    } else {
        // Under auto the numeric BaudRate read is skipped, since "auto" would fail the integer
        // parse and be logged as invalid.
        settings.serial.searchAtOpen = reader.isAuto("Serial", "BaudRate");
        if (!settings.serial.searchAtOpen) {
            reader.read("Serial", "BaudRate", settings.serial.baudRate, integerIn(50, 4000000));
        }
        // These keys are still read under auto; the search replaces them at each open.
        reader.read("Serial", "DataBits", settings.serial.dataBits, integerIn(5, 8));
        reader.read("Serial", "Parity", settings.serial.parity, parseParity);
        reader.read("Serial", "StopBits", settings.serial.stopBits, stopBits);
    }
    reader.read("Serial", "Protocol", settings.protocol, protocolFromName);
    // Pattern keeps blanks at its ends, unlike every other key.
    reader.readUntrimmed("Serial", "Pattern", settings.pattern);
    reader.read("Scale", "StableWindowMs", settings.stableWindowMs, integerIn(100, 60000));
    reader.read("Scale", "Division", settings.division, division);
    reader.read("Http", "Port", settings.httpPort, integerIn(1, 65535));
    return settings;
}

std::string describeSettings(const ServiceSettings& settings) {
    std::string text = "协议" + protocolName(settings.protocol);
    // The simulator replaces the whole text, the protocol part included.
    if (settings.usesSimulator()) {
        text = "模拟器(未设置串口或选择了simulator)";
    } else if (namesTcpEndpoint(settings.serial.portName)) {
        text += "，串口服务器" + settings.serial.portName;
    } else {
        const auto& serial = settings.serial;
        if (settings.protocol == Protocol::Pattern) {
            text += "(Pattern=" + settings.pattern + ")";
        }
        // For example "，串口COM3 auto,8,None,1" for a port searched at open.
        text += "，串口" + serial.portName + " " +
                (serial.searchAtOpen ? std::string("auto") : std::to_string(serial.baudRate)) +
                "," + std::to_string(serial.dataBits) + "," + parityName(serial.parity) + "," +
                std::to_string(serial.stopBits);
    }
    text += "，稳定判定" + std::to_string(settings.stableWindowMs) + "ms/分度" +
            (settings.division.units > 0 ? settings.division.toJsonNumber() : "末位1个字");
    return text + "，HTTP端口" + std::to_string(settings.httpPort);
}

std::string describeLine(const SerialSettings& serial) {
    // Parity is shortened to its first letter, e.g. 9600, 8, Even, 1 gives "9600 8E1".
    return std::to_string(serial.baudRate) + " " + std::to_string(serial.dataBits) +
           parityName(serial.parity).substr(0, 1) + std::to_string(serial.stopBits);
}

std::vector<std::pair<std::string, std::string>> serialSettingsEntries(
    const SerialSettings& serial, const std::string& protocol) {
    // This order is the order the probe prints and saveSerialSettings writes; BaudRate is always a
    // number, so a saved search result writes the rate found, not "auto".
    return {{"Port", serial.portName},
            {"BaudRate", std::to_string(serial.baudRate)},
            {"DataBits", std::to_string(serial.dataBits)},
            {"Parity", parityName(serial.parity)},
            {"StopBits", std::to_string(serial.stopBits)},
            {"Protocol", protocol}};
}

void saveSerialSettings(const std::string& iniPath, const SerialSettings& serial,
                        const std::string& protocol) {
    // The writes are gathered in the edit and written to the file by commit.
    IniFileEdit edit{IniFile(iniPath)};
    for (const auto& [key, value] : serialSettingsEntries(serial, protocol)) {
        edit.writeString("Serial", key, value);
    }
    edit.commit();
}

}  // namespace vesk
