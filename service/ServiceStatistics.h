#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MonotonicClock.h"

namespace vesk {

// The counters at one moment, for a page to render without holding anything.
struct StatisticsSnapshot {
    struct HttpCount {
        std::string path;
        int status = 0;
        std::uint64_t count = 0;
    };

    std::uint64_t goodFrames = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t receivedBytes = 0;
    std::uint64_t portReopens = 0;
    // The latest bytes from the indicator, oldest first.
    std::string lastBytes;
    // The protocol `auto` settled on for the current connection.
    std::optional<std::string> detectedProtocol;
    // The speed BaudRate=auto found for the port as it is open now.
    std::optional<int> foundBaudRate;
    // Ordered by path, then status.
    std::vector<HttpCount> httpRequests;
    std::int64_t startTimeSeconds = 0;
    std::int64_t uptimeSeconds = 0;
};

// What the service has done since it started, in one place: the reading side reports bytes,
// frames, reopens and the detected protocol, the HTTP front its answers, and /status and
// /metrics render a snapshot. Safe to use from every thread at once.
class ServiceStatistics {
  public:
    static constexpr std::size_t kLastBytesKept = 64;

    // `startTimeSeconds`: Unix time of the process start.
    ServiceStatistics(const MonotonicClock& clock, std::int64_t startTimeSeconds);

    void bytesReceived(std::string_view bytes);
    void frameRead(bool valid);
    void portReopened();
    void protocolDetected(std::string name);
    // A new connection: whatever was detected on the old one may not hold.
    void protocolForgotten();
    void baudRateFound(int baudRate);
    // Paths outside the service's own count as "other", so that a client probing for paths
    // cannot grow the counters without bound.
    void httpAnswered(std::string_view path, int status);

    StatisticsSnapshot snapshot() const;

  private:
    const MonotonicClock& clock_;
    const std::int64_t startTimeSeconds_;
    const std::int64_t startMs_;
    std::atomic<std::uint64_t> goodFrames_{0};
    std::atomic<std::uint64_t> badFrames_{0};
    std::atomic<std::uint64_t> receivedBytes_{0};
    std::atomic<std::uint64_t> portReopens_{0};
    mutable std::mutex mutex_;
    // A ring of the latest bytes; `lastBytesNext_` is where the next byte goes.
    std::string lastBytes_;
    std::size_t lastBytesNext_ = 0;
    std::optional<std::string> detectedProtocol_;
    std::optional<int> foundBaudRate_;
    std::map<std::pair<std::string_view, int>, std::uint64_t> httpRequests_;
};

}  // namespace vesk
