/*
 * Tests ReadingStore on its own: the port-side events it is told of, and how much monotonic time
 * has passed since them, decide the code and JSON body that reply() returns. A fake wall clock
 * supplies the timestamp in the body, and a fake monotonic clock, advanced by hand, drives the 3 s
 * freshness limits. The tests cover a served reading, the reason code for each way of having no
 * reading, and replies built from reasons that are not UTF-8.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "FakeMonotonicClock.h"
#include "ReadingStore.h"
#include "support/FakeClock.h"

namespace vesk {
namespace {

class ReadingStoreTest : public ::testing::Test {
  protected:
    test::FakeClock wall_;
    test::FakeMonotonicClock clock_;
    // Declared after both clocks, which must exist before the store is built from them.
    ReadingStore store_{wall_, clock_};
};

TEST_F(ReadingStoreTest, ServesAFreshReadingWithTheIndicatorsDigits) {
    store_.portOpened();
    // 1234 with 2 decimals is 12.34; the time in the body comes from the fake wall clock.
    store_.recordReading(DecimalValue{1234, 2}, true);
    const auto reply = store_.reply();
    EXPECT_EQ(reply.code, 0);
    EXPECT_EQ(reply.body,
              R"({"code":0,"comm":{"value":12.34,"stable":true,"time":"2024-09-14 08:05:03"}})");
    store_.recordReading(DecimalValue{-50, 2}, false);
    // The raw body keeps the indicator's digits, so -50 with 2 decimals is written -0.50 there,
    // while a JSON parser reads the same number back as -0.5.
    EXPECT_EQ(nlohmann::json::parse(store_.reply().body)["comm"]["value"].dump(), "-0.5");
    EXPECT_NE(store_.reply().body.find(R"("value":-0.50,"stable":false)"), std::string::npos);
}

TEST_F(ReadingStoreTest, SaysWhyThereIsNoReading) {
    const struct {
        const char* name;
        std::function<void(ReadingStore&, test::FakeMonotonicClock&)> events;
        int code;
    } cases[] = {
        {"never opened", [](auto&, auto&) {}, ReadingStore::kPortNotOpen},
        {"just opened", [](auto& s, auto&) { s.portOpened(); }, ReadingStore::kWaitingForData},
        {"opened, silent for almost 3 s",
         [](auto& s, auto& c) {
             s.portOpened();
             // Silence of 2999 ms is still waiting for data, while 3000 ms counts as no data.
             c.advance(2999);
         },
         ReadingStore::kWaitingForData},
        {"opened, silent for 3 s",
         [](auto& s, auto& c) {
             s.portOpened();
             c.advance(3000);
         },
         ReadingStore::kNoData},
        {"just opened, bytes but no frame yet",
         [](auto& s, auto& c) {
             s.portOpened();
             c.advance(1000);
             s.bytesArrived();
         },
         ReadingStore::kWaitingForData},
        {"reading just within 3 s",
         [](auto& s, auto& c) {
             s.portOpened();
             s.recordReading({1, 0}, true);
             // A reading exactly 3000 ms old is still served; at 3001 ms it is stale, so the
             // reading limit is one millisecond looser than the silence limit.
             c.advance(3000);
         },
         ReadingStore::kReading},
        {"reading older than 3 s",
         [](auto& s, auto& c) {
             s.portOpened();
             s.recordReading({1, 0}, true);
             c.advance(3001);
         },
         ReadingStore::kNoData},
        {"bytes but no valid frame",
         [](auto& s, auto& c) {
             s.portOpened();
             s.recordReading({1, 0}, true);
             c.advance(5000);
             // A reading, then 5000 ms with bytes arriving but no reading recorded, gives
             // kNoValidFrame rather than kNoData.
             s.bytesArrived();
         },
         ReadingStore::kNoValidFrame},
        {"overload after a reading",
         [](auto& s, auto& c) {
             s.portOpened();
             s.recordReading({1, 0}, true);
             c.advance(100);
             // Between an overload and a reading, whichever was recorded last decides the code.
             s.recordOverload();
         },
         ReadingStore::kOverload},
        {"reading after an overload",
         [](auto& s, auto& c) {
             s.portOpened();
             s.recordOverload();
             c.advance(100);
             s.recordReading({1, 0}, true);
         },
         ReadingStore::kReading},
        {"protocol unsettled",
         [](auto& s, auto&) {
             s.portOpened();
             s.bytesArrived();
             s.recordUnsettledProtocol("equals和equals-forward");
         },
         ReadingStore::kProtocolUnsettled},
        {"port lost right after a reading",
         [](auto& s, auto&) {
             s.portOpened();
             s.recordReading({1, 0}, true);
             s.portClosed("串口COM3已断开");
         },
         ReadingStore::kPortNotOpen},
        {"reopened port forgets the old reading",
         [](auto& s, auto&) {
             s.portOpened();
             s.recordReading({1, 0}, true);
             s.portClosed("lost");
             // Reopening after a close discards the old reading, so the store is back to waiting
             // for data.
             s.portOpened();
         },
         ReadingStore::kWaitingForData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own store and monotonic clock so that no state or elapsed time
        // carries over; only the wall clock is shared.
        test::FakeMonotonicClock clock;
        ReadingStore store(wall_, clock);
        c.events(store, clock);
        const auto reply = store.reply();
        EXPECT_EQ(reply.code, c.code);
        const auto body = nlohmann::json::parse(reply.body);
        EXPECT_EQ(body["code"], c.code);
        // A reply without a reading carries no comm object and no _COMMON_CODE_ field, only a
        // non-empty message string.
        if (c.code != 0) {
            EXPECT_FALSE(body.contains("_COMMON_CODE_"));
            EXPECT_FALSE(body.contains("comm"));
            ASSERT_TRUE(body["message"].is_string());
            EXPECT_FALSE(body["message"].get<std::string>().empty());
        }
    }
}

TEST_F(ReadingStoreTest, ANotOpenReplyCarriesTheReason) {
    store_.portClosed("串口COM3打开失败：拒绝访问");
    const auto body = nlohmann::json::parse(store_.reply().body);
    // The close reason follows the port-not-open prefix unchanged.
    EXPECT_EQ(body["message"], "串口未打开：串口COM3打开失败：拒绝访问");
}

// A port name typed into a GBK ini file, or a Windows error text, is not UTF-8.
TEST_F(ReadingStoreTest, AReasonThatIsNotUtf8StillGivesAJsonReply) {
    // These bytes are not valid UTF-8, yet the body must still parse as JSON and keep the readable
    // "COM3" part of the reason.
    store_.portClosed("\xB4\xAE\xBF\xDA COM3");
    const auto reply = store_.reply();
    EXPECT_EQ(reply.code, ReadingStore::kPortNotOpen);
    const auto body = nlohmann::json::parse(reply.body);
    EXPECT_EQ(body["code"], ReadingStore::kPortNotOpen);
    EXPECT_NE(body["message"].get<std::string>().find("COM3"), std::string::npos);
}

}  // namespace
}  // namespace vesk
