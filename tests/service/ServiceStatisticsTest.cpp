/*
 * Tests ServiceStatistics on a fake monotonic clock: the ring of the most recent received bytes,
 * the counters for frames, reopens and HTTP answers, the detected protocol, and uptime. Each test
 * builds its own instance, feeds it events and reads everything back through one snapshot().
 */
#include "ServiceStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "FakeMonotonicClock.h"

namespace vesk {
namespace {

// Every byte value, so that none is lost or mangled on its way through the ring.
std::string everyByteValue() {
    // The values 0 to 255 in order, so the expected byte at each position is known and any byte
    // that is lost, reordered or altered by sign conversion shows up.
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

TEST(ServiceStatistics, KeepsTheLatestBytesHoweverTheReadsCutThem) {
    const std::string stream = everyByteValue();
    const std::size_t totals[] = {10, 64, 256};
    const std::size_t reads[] = {1, 7, 63, 64, 65, 256};
    for (const std::size_t total : totals) {
        for (const std::size_t read : reads) {
            test::FakeMonotonicClock clock;
            ServiceStatistics statistics(clock, 0);
            // The last read is cut short to what remains, e.g. 10 bytes in reads of 7 arrive as 7
            // and then 3.
            for (std::size_t at = 0; at < total; at += read) {
                statistics.bytesReceived(
                    std::string_view(stream).substr(at, std::min(read, total - at)));
            }
            const auto snapshot = statistics.snapshot();
            // Only the tail of min(total, kLastBytesKept) bytes is expected in lastBytes, while
            // receivedBytes counts every byte.
            const std::size_t kept = std::min(total, ServiceStatistics::kLastBytesKept);
            EXPECT_EQ(snapshot.lastBytes, stream.substr(total - kept, kept))
                << total << " bytes in reads of " << read;
            EXPECT_EQ(snapshot.receivedBytes, total) << total << " bytes in reads of " << read;
        }
    }
}

TEST(ServiceStatistics, CountsFromItsStart) {
    test::FakeMonotonicClock clock;
    ServiceStatistics statistics(clock, 1700000000);
    // Uptime is truncated to whole seconds: 5999 ms gives 5, not 6. startTimeSeconds is the
    // constructor's argument and is not read from the clock.
    clock.advance(5999);
    statistics.frameRead(true);
    statistics.frameRead(true);
    statistics.frameRead(false);
    statistics.portReopened();
    statistics.protocolDetected("stx");
    const auto snapshot = statistics.snapshot();
    EXPECT_EQ(snapshot.goodFrames, 2u);
    EXPECT_EQ(snapshot.badFrames, 1u);
    EXPECT_EQ(snapshot.portReopens, 1u);
    EXPECT_EQ(snapshot.detectedProtocol, "stx");
    EXPECT_EQ(snapshot.startTimeSeconds, 1700000000);
    EXPECT_EQ(snapshot.uptimeSeconds, 5);
    // Forgetting the protocol empties the optional again.
    statistics.protocolForgotten();
    EXPECT_FALSE(statistics.snapshot().detectedProtocol);
}

TEST(ServiceStatistics, CountsForeignPathsAsOther) {
    test::FakeMonotonicClock clock;
    ServiceStatistics statistics(clock, 0);
    for (const char* path : {"/getdata", "/getdata", "/status", "/metrics", "", "/GETDATA",
                             "/getdata/", "/wp-login.php"}) {
        statistics.httpAnswered(path, 200);
    }
    statistics.httpAnswered("/getdata", 405);
    const auto counts = statistics.snapshot().httpRequests;
    ASSERT_EQ(counts.size(), 5u);
    // Counts come sorted by path and then status, and "/" sorts before "o", so "other" comes last;
    // the check compares them by index.
    const std::tuple<std::string, int, std::uint64_t> expected[] = {
        {"/getdata", 200, 2}, {"/getdata", 405, 1}, {"/metrics", 200, 1},
        {"/status", 200, 1},  {"other", 200, 4},
    };
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(std::tie(counts[i].path, counts[i].status, counts[i].count), expected[i]) << i;
    }
}

}  // namespace
}  // namespace vesk
