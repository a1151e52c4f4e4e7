/*
 * Unit tests for the text the service renders: the Prometheus metrics page and the JSON status
 * page. Each builds a WeightReply, a StatisticsSnapshot and, for the status page, ServiceFacts,
 * renders them, then checks whole metric lines or parsed JSON fields. serviceFacts turns
 * ServiceSettings into the facts the status page shows, such as the port, the speed and the
 * protocol.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MetricsPage.h"
#include "StatusPage.h"

namespace vesk {
namespace {

// Prefixing "\n" lets the first line match, and the trailing "\n" demands a whole line, so
// "vesk_weight_kg 1" does not match "vesk_weight_kg 12340". A last line with no newline after it
// never matches.
bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The weight keeps the indicator's digits; without a reading there is no weight series at all,
// since a 0 would read as an empty scale.
TEST(MetricsPage, ShowsTheWeightOnlyWhileAReadingIsServed) {
    // Lines in `present` must appear whole; names in `absent` must not appear anywhere, labels or
    // values included.
    struct Case {
        WeightReply reply;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Reply fields as used here: code, an unchecked string, message, value text and stable. A
    // code-2 reply with an empty value must drop both weight series.
    const Case cases[] = {
        {{0, "", "", "-0.50", false},
         {"vesk_indicator_code 0", "vesk_weight_kg -0.50", "vesk_weight_stable 0"},
         {}},
        {{0, "", "", "12340", true}, {"vesk_weight_kg 12340", "vesk_weight_stable 1"}, {}},
        {{2, "", "3秒内未收到称重仪表的数据", "", false},
         {"vesk_indicator_code 2"},
         {"vesk_weight_kg", "vesk_weight_stable"}},
    };
    // The counters play no part in the weight lines, so an empty snapshot is enough.
    StatisticsSnapshot statistics;
    for (const auto& c : cases) {
        const std::string page = renderMetricsPage(c.reply, statistics);
        for (const auto& line : c.present) {
            EXPECT_TRUE(hasLine(page, line)) << line << "\n" << page;
        }
        for (const auto& name : c.absent) {
            EXPECT_EQ(page.find(name), std::string::npos) << name << "\n" << page;
        }
    }
}

TEST(MetricsPage, ShowsTheCounters) {
    StatisticsSnapshot statistics;
    statistics.goodFrames = 7;
    statistics.badFrames = 2;
    // This is above 32 bits, so the line checks that the counter is printed whole.
    statistics.receivedBytes = 123456789012;
    statistics.portReopens = 3;
    statistics.startTimeSeconds = 1700000000;
    // Each entry is path, status and count, which become the labels and value of one line.
    statistics.httpRequests = {{"/getdata", 200, 41}, {"other", 404, 1}};
    const std::string page = renderMetricsPage({1, "", "串口未打开", "", false}, statistics);
    for (const std::string line : {
             R"(vesk_indicator_frames_total{result="good"} 7)",
             R"(vesk_indicator_frames_total{result="bad"} 2)",
             "vesk_indicator_received_bytes_total 123456789012",
             "vesk_indicator_port_reopens_total 3",
             R"(vesk_http_requests_total{path="/getdata",status="200"} 41)",
             R"(vesk_http_requests_total{path="other",status="404"} 1)",
             "vesk_service_start_time_seconds 1700000000",
         }) {
        EXPECT_TRUE(hasLine(page, line)) << line << "\n" << page;
    }
}

TEST(StatusPage, ShowsTheSettingsTheStateAndTheLatestBytes) {
    StatisticsSnapshot statistics;
    // The length is given explicitly, so the embedded 0x00 is kept; all six bytes must show in
    // hex.
    statistics.lastBytes = std::string("\x02+0\xff\x00\r", 6);
    statistics.detectedProtocol = "stx";
    const ServiceFacts facts{"COM3", 9600, "auto", true};
    // A reason in the system's code page (GBK) rather than UTF-8 must not break the page.
    const WeightReply reply{1, "", "串口未打开：\xBE\xDC\xBE\xF8", "", false};
    const auto page = nlohmann::json::parse(renderStatusPage(facts, reply, statistics));
    EXPECT_EQ(page["port"], "COM3");
    EXPECT_EQ(page["baudRate"], 9600);
    EXPECT_EQ(page["protocol"], nlohmann::json::parse(R"({"set":"auto","detected":"stx"})"));
    EXPECT_EQ(page["code"], 1);
    // Only the readable prefix is checked, since how the stray bytes come out is not fixed.
    EXPECT_EQ(page["message"].get<std::string>().rfind("串口未打开：", 0), 0u);
    EXPECT_EQ(page["lastBytes"], "02 2B 30 FF 00 0D");
}

TEST(StatusPage, NamesTheSimulatorWhenNoPortIsSet) {
    ServiceSettings settings;
    settings.protocol = Protocol::Stx;
    // Settings with no port name fall back to the simulator, whatever protocol is set.
    const auto page =
        nlohmann::json::parse(renderStatusPage(serviceFacts(settings), {}, StatisticsSnapshot{}));
    EXPECT_EQ(page["port"], "");
    EXPECT_EQ(page["protocol"], nlohmann::json::parse(R"({"set":"simulator"})"));

    settings.serial.portName = "/dev/ttyUSB0";
    // Once a port is named, the set protocol shows as is, with no detection.
    EXPECT_EQ(serviceFacts(settings).protocol, "stx");
    EXPECT_FALSE(serviceFacts(settings).detectsProtocol);
}

// The speed shown is the one the port is read at: set in the ini file, found by BaudRate=auto
// (none before the search found one), or none for a device server, which sets its own.
TEST(StatusPage, ShowsTheSpeedThePortIsReadAt) {
    // Only the speed found by the search varies between the runs; the rendered page gives the
    // "baudRate" field.
    const auto shownSpeed = [](const ServiceSettings& settings, std::optional<int> found) {
        StatisticsSnapshot statistics;
        statistics.foundBaudRate = found;
        return nlohmann::json::parse(
            renderStatusPage(serviceFacts(settings), {}, statistics))["baudRate"];
    };
    ServiceSettings fixed;
    fixed.serial.portName = "COM3";
    fixed.serial.baudRate = 4800;
    ServiceSettings searched = fixed;
    searched.serial.searchAtOpen = true;
    ServiceSettings deviceServer = fixed;
    deviceServer.serial.portName = "tcp://192.168.1.50:4001";

    EXPECT_EQ(shownSpeed(fixed, std::nullopt), 4800);
    EXPECT_TRUE(shownSpeed(searched, std::nullopt).is_null());
    EXPECT_EQ(shownSpeed(searched, 2400), 2400);
    EXPECT_TRUE(shownSpeed(deviceServer, std::nullopt).is_null());
}

}  // namespace
}  // namespace vesk
