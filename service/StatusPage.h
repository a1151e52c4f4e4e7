#pragma once

#include <optional>
#include <string>

#include "ReadingStore.h"
#include "ServiceSettings.h"
#include "ServiceStatistics.h"

namespace vesk {

// What the service was set up to read, as the status page shows it.
struct ServiceFacts {
    // Empty when the simulator stands in for the indicator.
    std::string port;
    // None where the service does not set the speed itself: BaudRate=auto (the speed found is
    // shown once there is one) or a serial device server (set on the server).
    std::optional<int> baudRate;
    std::string protocol;
    // True when the protocol is found out from the stream, so a detected one can be shown.
    bool detectsProtocol = false;
};

ServiceFacts serviceFacts(const ServiceSettings& settings);

// The JSON a support person opens in a browser: settings, the current answer of "/getdata"
// and the counters, with the latest bytes from the indicator in hex.
std::string renderStatusPage(const ServiceFacts& facts, const WeightReply& reply,
                             const StatisticsSnapshot& statistics);

}  // namespace vesk
