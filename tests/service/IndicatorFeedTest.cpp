/*
 * Drives an IndicatorFeed with sample frames, idle ticks and a fake monotonic clock, then checks
 * what the feed writes to the log, to the ReadingStore reply and to ServiceStatistics. Each test
 * builds its feed through the fixture, which marks the store's port opened first, so replies start
 * from waiting for data rather than port-not-open. Bytes go in through onBytes, onIdle lets the
 * feed notice silence, and clock_.advance moves time between calls. The tests then compare the
 * collected log lines and parse the store's JSON reply.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FakeMonotonicClock.h"
#include "IndicatorFeed.h"
#include "SampleFrames.h"
#include "support/FakeClock.h"

namespace vesk {
namespace {

using test::kStx12340;
using test::kStxBadChecksum;
using test::kWordMoving;

class IndicatorFeedTest : public ::testing::Test {
  protected:
    // Opens the store's port before building the feed, so the feed's first reply is not
    // port-not-open. The log sink appends each line to log_, so tests can compare the whole
    // sequence of lines. A test that calls this twice gets a fresh feed over the same store,
    // statistics and clock.
    IndicatorFeed makeFeed(Protocol protocol, std::shared_ptr<const FramePattern> pattern = {}) {
        store_.portOpened();
        return IndicatorFeed({protocol, 1000, DecimalValue{}, std::move(pattern)}, store_,
                             statistics_, clock_,
                             [this](const std::string& line) { log_.push_back(line); });
    }
    // Parses the store's reply as it stands now, so each call reflects the feed calls made before
    // it.
    nlohmann::json reply() const { return nlohmann::json::parse(store_.reply().body); }

    test::FakeClock wall_;
    test::FakeMonotonicClock clock_;
    // Declared after both clocks because members initialise in declaration order and the store is
    // built from them.
    ReadingStore store_{wall_, clock_};
    ServiceStatistics statistics_{clock_, 0};
    std::vector<std::string> log_;
};

TEST_F(IndicatorFeedTest, LogsChangesOfStateNotFrames) {
    auto feed = makeFeed(Protocol::Stx);
    // Twenty identical good frames, 100 ms apart, must give only the first-reading line, not one
    // line per frame.
    for (int i = 0; i < 20; ++i) {
        feed.onBytes(kStx12340);
        feed.onIdle();
        clock_.advance(100);
    }
    EXPECT_EQ(log_, std::vector<std::string>{"收到第一个读数：12340"});

    // 3500 ms of silence after the last frame; two idle ticks still add exactly one line, the one
    // about data stopping.
    clock_.advance(3500);
    feed.onIdle();
    feed.onIdle();
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_NE(log_[1].find("数据中断"), std::string::npos);

    // Ten bad-checksum frames add one line between them, and the reply code becomes kNoValidFrame.
    for (int i = 0; i < 10; ++i) {
        feed.onBytes(kStxBadChecksum);
    }
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_NE(log_[2].find("错误的数据帧"), std::string::npos);
    EXPECT_EQ(reply()["code"], ReadingStore::kNoValidFrame);

    // Two good frames give one recovery line carrying the value, and the code returns to 0.
    feed.onBytes(kStx12340);
    feed.onBytes(kStx12340);
    ASSERT_EQ(log_.size(), 4u);
    EXPECT_EQ(log_[3], "读数恢复：12340");
    EXPECT_EQ(reply()["code"], 0);
}

// An indicator flickering between "OL" and a reading ten times a second for a minute.
TEST_F(IndicatorFeedTest, AFlickeringOverloadWritesAFewLinesAMinute) {
    auto feed = makeFeed(Protocol::AsciiLine);
    const std::string overload = "OL,GS,+9999.99kg\r\n";
    const std::string reading = "ST,GS,+0012.34kg\r\n";
    // Even steps send the overload frame and odd steps the reading, so 300 of each arrive over 60
    // s, and the log must still stay within six lines.
    for (int i = 0; i < 600; ++i) {
        feed.onBytes(i % 2 == 0 ? overload : reading);
        feed.onIdle();
        clock_.advance(100);
    }
    EXPECT_LE(log_.size(), 6u);
    // Once it settles the log ends on the state the indicator is in, with the count.
    for (int i = 0; i < 20; ++i) {
        feed.onBytes(reading);
        feed.onIdle();
        clock_.advance(100);
    }
    EXPECT_LE(log_.size(), 6u);
    ASSERT_FALSE(log_.empty());
    // The recovery line carries a count of further occurrences within the previous minute; this
    // test pins that count at 298.
    EXPECT_EQ(log_.back(), "读数恢复：12.34（此前1分钟内又出现298次）");
    EXPECT_EQ(reply()["code"], 0);
}

// However long the flicker went on, and whichever state it settles in, the last line of the log
// is the state the indicator is in, a minute and more later.
TEST_F(IndicatorFeedTest, AfterAFlickerTheLogEndsOnTheSettledState) {
    const std::string overload = "OL,GS,+9999.99kg\r\n";
    const std::string reading = "ST,GS,+0012.34kg\r\n";
    struct Case {
        int flickerMs;
        // A reference to overload or reading, which live until the end of the test and so outlive
        // the cases array.
        const std::string& settled;
        const char* line;
    };
    const Case cases[] = {
        {70000, reading, "读数恢复：12.34"},
        {70000, overload, "称重仪表超载(OL)"},
        {130000, reading, "读数恢复：12.34"},
        {95000, overload, "称重仪表超载(OL)"},
    };
    for (const auto& c : cases) {
        // log_ belongs to the fixture, so each case clears it; the clock is not reset, so fake
        // time keeps running across cases.
        log_.clear();
        auto feed = makeFeed(Protocol::AsciiLine);
        for (int ms = 0; ms < c.flickerMs; ms += 100) {
            // ms advances in steps of 100, so ms % 200 == 0 holds on every other step: the flicker
            // starts with an overload and alternates every 100 ms.
            feed.onBytes(ms % 200 == 0 ? overload : reading);
            feed.onIdle();
            clock_.advance(100);
        }
        // 62 s of the settled frame, long enough for more than a minute to pass after the flicker.
        for (int ms = 0; ms < 62000; ms += 100) {
            feed.onBytes(c.settled);
            feed.onIdle();
            clock_.advance(100);
        }
        ASSERT_FALSE(log_.empty());
        // rfind with position 0 is a prefix test: the last line must start with the expected text,
        // whatever count may follow it.
        EXPECT_EQ(log_.back().rfind(c.line, 0), 0u)
            << c.flickerMs << " ms, then " << c.line << "; last: " << log_.back();
    }
}

TEST_F(IndicatorFeedTest, LogsALossOfDataDuringAnOverload) {
    auto feed = makeFeed(Protocol::AsciiLine);
    feed.onBytes("ST,GS,+0012.34kg\r\n");
    feed.onBytes("OL,GS,+9999.99kg\r\n");
    // With the overload as the last frame, 3500 ms of silence must still produce the data-stopped
    // line and code kNoData rather than kOverload.
    clock_.advance(3500);
    feed.onIdle();
    feed.onIdle();
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[1], "称重仪表超载(OL)");
    EXPECT_NE(log_[2].find("数据中断"), std::string::npos);
    EXPECT_EQ(reply()["code"], ReadingStore::kNoData);
}

TEST_F(IndicatorFeedTest, LogsTheDetectedProtocolOnce) {
    auto feed = makeFeed(Protocol::Auto);
    for (int i = 0; i < 5; ++i) {
        feed.onBytes(kStx12340);
    }
    // In Auto mode the detected protocol is logged once, before the first reading, and is not
    // repeated for the later frames.
    EXPECT_EQ(log_, (std::vector<std::string>{"识别到称重仪表协议：stx", "收到第一个读数：12340"}));
    feed.restart();
    // After restart, two frames in one call add two more lines, so the feed logs its detection
    // afresh on a new run.
    feed.onBytes(kStx12340 + kStx12340);
    EXPECT_EQ(log_.size(), 4u);
}

// However the port cuts the stream, the statistics see every byte and every frame once.
TEST_F(IndicatorFeedTest, ReportsBytesFramesAndTheDetectedProtocol) {
    auto feed = makeFeed(Protocol::Stx);
    const std::string stream = kStx12340 + kStxBadChecksum + kStx12340;
    // Splitting at byte 5 cuts the first frame across two calls; the counts must match those for
    // an uncut stream.
    feed.onBytes(stream.substr(0, 5));
    feed.onBytes(stream.substr(5));
    const auto counted = statistics_.snapshot();
    EXPECT_EQ(counted.goodFrames, 2u);
    EXPECT_EQ(counted.badFrames, 1u);
    EXPECT_EQ(counted.receivedBytes, stream.size());
    EXPECT_EQ(counted.lastBytes, stream);
    // With the protocol set explicitly, nothing counts as detected.
    EXPECT_FALSE(counted.detectedProtocol);

    // This feed shares statistics_ with the first one, so its detection shows up in the same
    // snapshot.
    auto detecting = makeFeed(Protocol::Auto);
    for (int i = 0; i < 3; ++i) {
        detecting.onBytes(kStx12340);
    }
    EXPECT_EQ(statistics_.snapshot().detectedProtocol, "stx");
    // A new connection may bring another indicator.
    detecting.restart();
    EXPECT_FALSE(statistics_.snapshot().detectedProtocol);
}

TEST_F(IndicatorFeedTest, JudgesStabilityByWindowWhenTheFrameHasNoFlag) {
    auto feed = makeFeed(Protocol::Stx);
    // A single frame is not yet stable; the same value again 1000 ms later is, so stability here
    // comes from the value holding over time.
    feed.onBytes(kStx12340);
    EXPECT_EQ(reply()["comm"]["stable"], false);
    clock_.advance(1000);
    feed.onBytes(kStx12340);
    EXPECT_EQ(reply()["comm"]["stable"], true);
}

TEST_F(IndicatorFeedTest, TrustsTheFramesMotionFlag) {
    auto feed = makeFeed(Protocol::StatusWord);
    // Thirty moving frames over 3 s keep stable false while the code stays 0, so the frame's own
    // flag wins over the timing rule.
    for (int i = 0; i < 30; ++i) {
        feed.onBytes(kWordMoving);
        clock_.advance(100);
    }
    EXPECT_EQ(reply()["code"], 0);
    EXPECT_EQ(reply()["comm"]["stable"], false);
}

// Bytes at the wrong baud rate, detected or with the protocol set: code 3 and one line saying
// so.
TEST_F(IndicatorFeedTest, SaysOnceWhenNoProtocolReadsTheBytes) {
    struct Case {
        Protocol protocol;
        const char* line;
        std::shared_ptr<const FramePattern> pattern = {};
    };
    const Case cases[] = {
        {Protocol::Auto, "收到数据但没有一种协议能够解读，请检查波特率等串口设置和Protocol"},
        {Protocol::Stx, "收到数据但按stx协议无法解读，请检查波特率等串口设置和Protocol"},
        {Protocol::AsciiLine,
         "收到数据但按ascii-line协议无法解读，请检查波特率等串口设置和Protocol"},
        {Protocol::Pattern, "收到数据但按pattern协议无法解读，请检查波特率等串口设置和Protocol",
         FramePattern::compile(R"(\x02(?<value>[0-9.]+)\x03)").pattern},
    };
    for (const auto& c : cases) {
        log_.clear();
        auto feed = makeFeed(c.protocol, c.pattern);
        // Fifty chunks of unreadable bytes over 5 s, with idle ticks, must yield exactly one
        // explanatory line per case and code kNoValidFrame.
        for (int i = 0; i < 50; ++i) {
            feed.onBytes("\x7f\x80garbage at the wrong baud rate");
            feed.onIdle();
            clock_.advance(100);
        }
        EXPECT_EQ(log_, std::vector<std::string>{c.line}) << c.line;
        EXPECT_EQ(reply()["code"], ReadingStore::kNoValidFrame) << c.line;
    }
}

TEST_F(IndicatorFeedTest, ServesNothingWhileTheProtocolIsUnsettled) {
    auto feed = makeFeed(Protocol::Auto);
    for (int i = 0; i < 5; ++i) {
        // These frames read validly under two protocols, so Auto settles on neither and the reply
        // must explain the choice instead of serving a value.
        feed.onBytes("=04321000");
    }
    EXPECT_EQ(reply()["code"], ReadingStore::kProtocolUnsettled);
    // The installer learns which key to set and to which values.
    EXPECT_EQ(reply()["message"],
              "无法自动识别称重仪表的协议(数据按equals和equals-forward都能解读)，"
              "请在veskComm.ini的[Serial]中把Protocol设为其中与仪表相符的一个");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("equals和equals-forward"), std::string::npos);
}

}  // namespace
}  // namespace vesk
