/*
 * Builds the status JSON. serviceFacts turns the settings into what the page shows, and
 * renderStatusPage merges those facts with the current reply and a statistics snapshot.
 * ordered_json keeps the keys in the order written.
 */
#include "StatusPage.h"

#include <nlohmann/json.hpp>

#include "TcpEndpoint.h"
#include "app/StationVersion.h"

namespace vesk {
namespace {

// "02 2B 30": pairs a reader can match against an indicator's manual.
std::string spacedHex(const std::string& bytes) {
    // Each byte becomes two uppercase hex digits, high nibble first: 0x2B gives "2B".
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += kDigits[value >> 4];
        hex += kDigits[value & 0x0F];
    }
    return hex;
}

}  // namespace

ServiceFacts serviceFacts(const ServiceSettings& settings) {
    if (settings.usesSimulator()) {
        // On the simulator the page shows no port, no speed and no detection.
        return {"", std::nullopt, protocolName(Protocol::Simulator), false};
    }
    const bool setsSpeed =
        !settings.serial.searchAtOpen && !namesTcpEndpoint(settings.serial.portName);
    return {settings.serial.portName,
            setsSpeed ? std::optional<int>(settings.serial.baudRate) : std::nullopt,
            protocolName(settings.protocol), settings.protocol == Protocol::Auto};
}

std::string renderStatusPage(const ServiceFacts& facts, const WeightReply& reply,
                             const StatisticsSnapshot& statistics) {
    nlohmann::ordered_json protocol{{"set", facts.protocol}};
    if (facts.detectsProtocol) {
        // The "detected" key appears only under auto detection, and stays null until a protocol
        // has been detected.
        protocol["detected"] = statistics.detectedProtocol
                                   ? nlohmann::ordered_json(*statistics.detectedProtocol)
                                   : nlohmann::ordered_json();
    }
    // A configured speed wins over a found one; null when there is neither.
    const auto baudRate = facts.baudRate ? facts.baudRate : statistics.foundBaudRate;
    const nlohmann::ordered_json page{
        {"port", facts.port},
        {"baudRate", baudRate ? nlohmann::ordered_json(*baudRate) : nlohmann::ordered_json()},
        {"protocol", protocol},
        {"code", reply.code},
        {"message", reply.message},
        {"frames", {{"good", statistics.goodFrames}, {"bad", statistics.badFrames}}},
        {"bytes", statistics.receivedBytes},
        {"reopened", statistics.portReopens},
        {"lastBytes", spacedHex(statistics.lastBytes)},
        {"uptimeSeconds", statistics.uptimeSeconds},
        {"version", VESK_STATION_VERSION},
    };
    // The port name and the system's reasons may not be UTF-8 (a local code page).
    return page.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vesk
