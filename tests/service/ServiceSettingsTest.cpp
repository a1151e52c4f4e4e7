#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceSettings.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

class ServiceSettingsTest : public ::testing::Test {
  protected:
    // Every call writes to the same file name, so a second load replaces the first file's content;
    // log_ keeps growing across calls until a test clears it.
    ServiceSettings load(const std::string& content) {
        test::writeFile(dir_.file("veskComm.ini"), content);
        return loadServiceSettings(dir_.file("veskComm.ini"),
                                   [this](const std::string& line) { log_.push_back(line); });
    }

    test::TempDir dir_;
    std::vector<std::string> log_;
};

TEST_F(ServiceSettingsTest, MissingFileRunsTheSimulatorOnThePortTheSupervisorPolls) {
    // A missing file is not an error: the loader returns defaults that select the simulator, and
    // it writes exactly one log line.
    const auto settings = loadServiceSettings(dir_.file("absent.ini"),
                                              [this](const std::string& l) { log_.push_back(l); });
    EXPECT_TRUE(settings.usesSimulator());
    EXPECT_EQ(settings.httpPort, 44444);
    EXPECT_EQ(settings.protocol, Protocol::Auto);
    EXPECT_EQ(settings.stableWindowMs, 1000);
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(ServiceSettingsTest, ReadsEveryKey) {
    // Keys come in mixed case ("baudrate") and lines end in CRLF, so keys must match without
    // regard to case and the carriage return must not become part of a value; "even" and
    // "Status-Word" must map to their enum values.
    const auto settings = load(
        "[Serial]\r\nPort = /dev/ttyUSB0\r\nbaudrate=4800\r\nDataBits=7\r\nParity=even\r\n"
        "StopBits=2\r\nProtocol=Status-Word\r\n[Scale]\r\nStableWindowMs=1500\r\n"
        "Division=0.02\r\n[Http]\r\nPort=18080\r\n");
    EXPECT_EQ(settings.serial.portName, "/dev/ttyUSB0");
    EXPECT_EQ(settings.serial.baudRate, 4800);
    EXPECT_EQ(settings.serial.dataBits, 7);
    EXPECT_EQ(settings.serial.parity, Parity::Even);
    EXPECT_EQ(settings.serial.stopBits, 2);
    EXPECT_EQ(settings.protocol, Protocol::StatusWord);
    EXPECT_EQ(settings.stableWindowMs, 1500);
    EXPECT_EQ(settings.division, (DecimalValue{2, 2}));
    EXPECT_EQ(settings.httpPort, 18080);
    EXPECT_FALSE(settings.usesSimulator());
    EXPECT_TRUE(log_.empty());
}

TEST_F(ServiceSettingsTest, ABrokenValueIsLoggedAndDefaulted) {
    // Only Port=COM3 is valid here; the other eight values are each rejected, e.g. "96OO" has
    // letters O for zeros and 70000 is beyond any TCP port, giving one log line per bad key.
    const auto settings = load(
        "[Serial]\nPort=COM3\nBaudRate=96OO\nDataBits=9\nParity=sometimes\nStopBits=1.5\n"
        "Protocol=modbus\n[Scale]\nStableWindowMs=-1\nDivision=-20\n[Http]\nPort=70000\n");
    // A default-built ServiceSettings supplies the expected fallbacks, so this test does not
    // depend on what the defaults are.
    const ServiceSettings defaults;
    EXPECT_EQ(settings.serial.portName, "COM3");
    EXPECT_EQ(settings.serial.baudRate, defaults.serial.baudRate);
    EXPECT_EQ(settings.serial.dataBits, defaults.serial.dataBits);
    EXPECT_EQ(settings.serial.parity, defaults.serial.parity);
    EXPECT_EQ(settings.serial.stopBits, defaults.serial.stopBits);
    EXPECT_EQ(settings.protocol, defaults.protocol);
    EXPECT_EQ(settings.stableWindowMs, defaults.stableWindowMs);
    EXPECT_EQ(settings.division, defaults.division);
    EXPECT_EQ(settings.httpPort, defaults.httpPort);
    ASSERT_EQ(log_.size(), 8u);
    // BaudRate is the first bad key in the file, and its line quotes the value exactly as written.
    EXPECT_EQ(log_[0], "veskComm.ini [Serial] BaudRate=96OO 无效，使用默认值");
}

// A division too large to compare readings by would leave the scale never stable.
TEST_F(ServiceSettingsTest, ADivisionBeyondRangeIsLoggedAndDefaulted) {
    const auto settings = load("[Scale]\nDivision=9999999999999\n");
    EXPECT_EQ(settings.division, ServiceSettings{}.division);
    EXPECT_EQ(log_, std::vector<std::string>{
                        "veskComm.ini [Scale] Division=9999999999999 无效，使用默认值"});
}

// A serial device server sets the indicator's line itself: the line settings, valid or not,
// are neither used nor complained about one by one, and the log says once that they are ignored.
TEST_F(ServiceSettingsTest, ATcpPortIgnoresTheLineSettingsAndSaysSo) {
    const auto settings =
        load("[Serial]\nPort=tcp://192.168.1.50:4001\nBaudRate=96OO\nParity=Even\nProtocol=stx\n");
    EXPECT_EQ(settings.serial.portName, "tcp://192.168.1.50:4001");
    EXPECT_EQ(settings.serial.parity, ServiceSettings{}.serial.parity);
    EXPECT_EQ(settings.protocol, Protocol::Stx);
    EXPECT_FALSE(settings.usesSimulator());
    EXPECT_EQ(log_, std::vector<std::string>{
                        "veskComm.ini [Serial] Port为串口服务器(tcp://)，"
                        "BaudRate、Parity不起作用，已忽略(串口参数在串口服务器上设置)"});
    // The description names the device server and must show no baud rate at all, not even a
    // default such as 9600.
    const std::string described = describeSettings(settings);
    EXPECT_NE(described.find("串口服务器tcp://192.168.1.50:4001"), std::string::npos) << described;
    EXPECT_EQ(described.find("9600"), std::string::npos) << described;

    log_.clear();
    load("[Serial]\nPort=tcp://192.168.1.50:4001\n");
    EXPECT_TRUE(log_.empty());
}

// Control bytes are written as the pattern's own escapes; quotes keep blanks at the ends.
TEST_F(ServiceSettingsTest, ReadsThePatternAsWritten) {
    // Raw strings keep each backslash, so the loader receives \x02 as four characters and must
    // keep it unchanged for the pattern's own escapes. The second case shows blanks outside the
    // quotes being trimmed and the quotes removed, and the third shows blanks inside the quotes
    // being kept.
    const struct {
        const char* line;
        const char* pattern;
    } cases[] = {
        {R"(Pattern=\x02(?<value>[ 0-9.]{7})\x03)", R"(\x02(?<value>[ 0-9.]{7})\x03)"},
        {R"(Pattern=  "(?<value>\d+) kg" )", R"((?<value>\d+) kg)"},
        {R"(Pattern=" (?<value>\d+) ")", R"( (?<value>\d+) )"},
    };
    for (const auto& c : cases) {
        const auto settings =
            load("[Serial]\nPort=COM1\nProtocol=pattern\n" + std::string(c.line) + "\n");
        EXPECT_EQ(settings.protocol, Protocol::Pattern);
        EXPECT_EQ(settings.pattern, c.pattern) << c.line;
    }
    // log_ collects lines from all three loads, so an empty log means none of them complained.
    EXPECT_TRUE(log_.empty());
}

TEST_F(ServiceSettingsTest, SimulatorCanBeChosenWithAPortNamed) {
    // Protocol=simulator selects the simulator even when a real port is named.
    EXPECT_TRUE(load("[Serial]\nPort=COM1\nProtocol=simulator\n").usesSimulator());
}

TEST_F(ServiceSettingsTest, AutoBaudRateSearchesTheLineAtOpen) {
    // " AUTO " checks that case and surrounding blanks are ignored. The baud rate stays at its
    // default, while the description shows "auto" in its place next to the default 8, None, 1.
    for (const char* text : {"auto", " AUTO "}) {
        const auto settings = load(std::string("[Serial]\nPort=COM3\nBaudRate=") + text + "\n");
        EXPECT_TRUE(settings.serial.searchAtOpen) << text;
        EXPECT_EQ(settings.serial.baudRate, ServiceSettings{}.serial.baudRate) << text;
        EXPECT_NE(describeSettings(settings).find("COM3 auto,8,None,1"), std::string::npos)
            << describeSettings(settings);
    }
    // A numeric baud rate leaves searchAtOpen off.
    EXPECT_FALSE(load("[Serial]\nPort=COM3\nBaudRate=4800\n").serial.searchAtOpen);
    EXPECT_TRUE(log_.empty());
}

// Only the port's own keys change: comments, blank lines, line ends, letter case of keys and
// every other section stay as they were.
TEST_F(ServiceSettingsTest, SavingTheFoundSettingsKeepsEveryOtherLine) {
    const std::string path = dir_.file("veskComm.ini");
    test::writeFile(path,
                    "; station 3\r\n[serial]\r\n; the indicator\r\nport=COM1\r\nBaudRate=auto\r\n"
                    "Extra=keep\r\n\r\n[Http]\r\nPort=18080\r\n");
    // The lowercase "[serial]" and "port" are still matched and rewritten in place, with "auto"
    // replaced by 4800. Keys that were not in the file (DataBits, Parity, StopBits, Protocol) are
    // appended after the section's last key and before its blank line, with the file's CRLF line
    // ends.
    saveSerialSettings(path, {"COM4", 4800, 7, Parity::Even, 1}, "stx");
    EXPECT_EQ(test::readFile(path),
              "; station 3\r\n[serial]\r\n; the indicator\r\nport=COM4\r\nBaudRate=4800\r\n"
              "Extra=keep\r\nDataBits=7\r\nParity=Even\r\nStopBits=1\r\nProtocol=stx\r\n\r\n"
              "[Http]\r\nPort=18080\r\n");

    // Reloading checks that the saved text reads back: "4800 7E1" is baud, data bits, parity
    // letter and stop bits, and the numeric BaudRate turns searchAtOpen off.
    const auto settings = loadServiceSettings(path, [](const std::string&) {});
    EXPECT_EQ(describeLine(settings.serial), "4800 7E1");
    EXPECT_FALSE(settings.serial.searchAtOpen);
    EXPECT_EQ(settings.protocol, Protocol::Stx);
}

}  // namespace
}  // namespace vesk
