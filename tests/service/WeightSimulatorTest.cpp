/*
 * Checks two things about the simulator. First, the weight simulator's readings depend only on
 * seed and time. Second, each cycle follows a truck: an empty scale, a climb, a wobble, a steady
 * load, then empty again. The simulator is asked directly for readings at chosen times.
 * SimulatorSource is driven by calling step and then moving a fake monotonic clock on by its
 * update interval. Its output is read back as JSON from the reading store's reply.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "FakeMonotonicClock.h"
#include "SimulatorSource.h"
#include "WeightSimulator.h"
#include "support/FakeClock.h"

namespace vesk {
namespace {

TEST(WeightSimulator, IsAFunctionOfSeedAndTime) {
    const WeightSimulator a(7), sameSeed(7), otherSeed(8);
    bool differs = false;
    // Samples every 250 ms over five cycles; a single mismatch with seed 8 is enough to set
    // differs.
    for (std::int64_t t = 0; t < 5 * WeightSimulator::kCycleMs; t += 250) {
        ASSERT_EQ(a.readingAt(t), sameSeed.readingAt(t)) << t;
        differs = differs || !(a.readingAt(t) == otherSeed.readingAt(t));
    }
    EXPECT_TRUE(differs);
}

TEST(WeightSimulator, TrucksDriveOnSettleHoldAndLeave) {
    const WeightSimulator simulator(42);
    for (std::int64_t cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        // Truck times are offsets from the cycle start, so each is added to base before reading.
        const std::int64_t base = cycle * WeightSimulator::kCycleMs;
        const auto truck = simulator.truckAt(base);
        EXPECT_EQ(simulator.readingAt(base).units, 0);
        EXPECT_EQ(simulator.readingAt(base + truck.arriveMs - 1).units, 0);
        EXPECT_EQ(simulator.readingAt(base + truck.goneMs).units, 0);
        EXPECT_EQ(simulator.readingAt(base + WeightSimulator::kCycleMs - 1).units, 0);
        // Every 100 ms between settling and leaving, the reading must equal the load exactly.
        for (std::int64_t t = truck.stableMs; t < truck.leaveMs; t += 100) {
            ASSERT_EQ(simulator.readingAt(base + t).units, truck.loadKg) << t;
        }
        std::set<std::int64_t> climbing, wobbling;
        for (std::int64_t t = truck.arriveMs; t < truck.stableMs; t += 100) {
            const auto kg = simulator.readingAt(base + t).units;
            EXPECT_EQ(kg % WeightSimulator::kDivisionKg, 0);
            EXPECT_GE(kg, 0);
            (t < truck.settleMs ? climbing : wobbling).insert(kg);
        }
        // More than 10 distinct values while climbing and more than 3 while wobbling show that the
        // weight moves rather than jumping.
        EXPECT_GT(climbing.size(), 10u);
        EXPECT_GT(wobbling.size(), 3u);
        // The lowest climbing value must be under half the load, so the climb starts low.
        EXPECT_LT(*climbing.begin(), truck.loadKg / 2);
    }
}

TEST(SimulatorSource, ServesChangingReadingsWithCodeZero) {
    test::FakeClock wall;
    test::FakeMonotonicClock clock;
    ReadingStore store(wall, clock);
    ServiceStatistics statistics(clock, 0);
    IndicatorFeed feed({Protocol::Simulator, 1000, DecimalValue{}}, store, statistics, clock,
                       [](const std::string&) {});
    SimulatorSource source(3, feed, store, clock);
    std::set<std::string> values;
    std::set<bool> stability;
    // Steps enough times to cover two full cycles, one update interval per step.
    for (int i = 0; i < 2 * WeightSimulator::kCycleMs / SimulatorSource::kUpdateIntervalMs; ++i) {
        source.step();
        const auto reply = nlohmann::json::parse(store.reply().body);
        ASSERT_EQ(reply["code"], 0);
        values.insert(reply["comm"]["value"].dump());
        stability.insert(reply["comm"]["stable"].get<bool>());
        clock.advance(SimulatorSource::kUpdateIntervalMs);
    }
    EXPECT_GT(values.size(), 20u);
    // Both true and false must appear, so the stable flag changes over a cycle.
    EXPECT_EQ(stability.size(), 2u);
}

}  // namespace
}  // namespace vesk
