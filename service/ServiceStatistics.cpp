/*
 * Collects what the reading side and the HTTP threads report and hands out consistent copies.
 * Frame, byte and reopen counts are atomics bumped without the lock. The byte ring, detected
 * protocol, found speed and HTTP counts share one mutex. snapshot() reads the atomics before
 * taking that mutex, so its counts and the rest may be a moment apart.
 */
#include "ServiceStatistics.h"

#include <array>

namespace vesk {
namespace {

// The map keys are string_views, so pathLabel always returns a view of one of these literals or of
// "other", never of the request's path. That way a key outlives the request it came from.
constexpr std::array<std::string_view, 3> kOwnPaths = {"/getdata", "/status", "/metrics"};

std::string_view pathLabel(std::string_view path) {
    for (const auto own : kOwnPaths) {
        if (path == own) {
            return own;
        }
    }
    return "other";
}

}  // namespace

ServiceStatistics::ServiceStatistics(const MonotonicClock& clock, std::int64_t startTimeSeconds)
    : clock_(clock), startTimeSeconds_(startTimeSeconds), startMs_(clock.nowMs()) {}

void ServiceStatistics::bytesReceived(std::string_view bytes) {
    receivedBytes_ += bytes.size();
    // Only the last kLastBytesKept bytes can survive, so a longer chunk is cut before the lock.
    // For example, 100 bytes with 64 kept drops the first 36 and loops over 64. The full size was
    // already counted above.
    if (bytes.size() > kLastBytesKept) {
        bytes.remove_prefix(bytes.size() - kLastBytesKept);
    }
    std::lock_guard lock(mutex_);
    for (const char byte : bytes) {
        // The ring grows by appending until full, then overwrites at lastBytesNext_, which wraps
        // back to 0 after the 64th position.
        if (lastBytes_.size() < kLastBytesKept) {
            lastBytes_.push_back(byte);
        } else {
            lastBytes_[lastBytesNext_] = byte;
        }
        lastBytesNext_ = (lastBytesNext_ + 1) % kLastBytesKept;
    }
}

void ServiceStatistics::frameRead(bool valid) {
    ++(valid ? goodFrames_ : badFrames_);
}

void ServiceStatistics::portReopened() {
    ++portReopens_;
}

void ServiceStatistics::protocolDetected(std::string name) {
    std::lock_guard lock(mutex_);
    detectedProtocol_ = std::move(name);
}

void ServiceStatistics::protocolForgotten() {
    std::lock_guard lock(mutex_);
    detectedProtocol_.reset();
}

void ServiceStatistics::baudRateFound(int baudRate) {
    std::lock_guard lock(mutex_);
    foundBaudRate_ = baudRate;
}

void ServiceStatistics::httpAnswered(std::string_view path, int status) {
    std::lock_guard lock(mutex_);
    ++httpRequests_[{pathLabel(path), status}];
}

StatisticsSnapshot ServiceStatistics::snapshot() const {
    StatisticsSnapshot snapshot;
    snapshot.goodFrames = goodFrames_;
    snapshot.badFrames = badFrames_;
    snapshot.receivedBytes = receivedBytes_;
    snapshot.portReopens = portReopens_;
    snapshot.startTimeSeconds = startTimeSeconds_;
    // Whole seconds, truncated: 1999 ms gives 1.
    snapshot.uptimeSeconds = (clock_.nowMs() - startMs_) / 1000;
    std::lock_guard lock(mutex_);
    // Until the ring is full its start is the oldest byte; after that, the next to overwrite.
    const std::size_t oldest = lastBytes_.size() < kLastBytesKept ? 0 : lastBytesNext_;
    // Rotates the ring so the oldest byte comes first. With a full ring and next at 10, this gives
    // bytes 10 to 63, then 0 to 9.
    snapshot.lastBytes = lastBytes_.substr(oldest) + lastBytes_.substr(0, oldest);
    snapshot.detectedProtocol = detectedProtocol_;
    snapshot.foundBaudRate = foundBaudRate_;
    // The map's order of (path, status) keys gives the order the snapshot promises.
    for (const auto& [key, count] : httpRequests_) {
        snapshot.httpRequests.push_back({std::string(key.first), key.second, count});
    }
    return snapshot;
}

}  // namespace vesk
