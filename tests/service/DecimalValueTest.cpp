/*
 * Checks DecimalValue's writing, parsing and micros scale against fixed cases.
 */
#include <gtest/gtest.h>

#include "DecimalValue.h"

namespace vesk {
namespace {

TEST(DecimalValue, WritesExactlyTheIndicatorsDecimals) {
    const struct {
        DecimalValue value;
        const char* json;
    } cases[] = {
        {{12340, 0}, "12340"}, {{1234, 2}, "12.34"}, {{-5, 1}, "-0.5"}, {{-50, 2}, "-0.50"},
        {{5, 4}, "0.0005"},    {{0, 2}, "0.00"},     {{0, 0}, "0"},     {{1234000, 3}, "1234.000"},
    };
    // Each case is {digits, decimals}: {1234, 2} writes 12.34 and {-5, 1} writes -0.5 with a zero
    // before the point; trailing zeros stay, as in -0.50.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toJsonNumber(), c.json);
    }
}

TEST(DecimalValue, ParsesOnlyPlainDecimals) {
    EXPECT_EQ(DecimalValue::parse("+0012.34"), (DecimalValue{1234, 2}));
    EXPECT_EQ(DecimalValue::parse("-0.5"), (DecimalValue{-5, 1}));
    EXPECT_EQ(DecimalValue::parse("20"), (DecimalValue{20, 0}));
    // Refused inputs: nothing, a lone sign, no digit on one side of the point, two points, an
    // exponent, an inner blank, and seven decimals.
    for (const char* bad : {"", "-", ".5", "5.", "1.2.3", "1e3", "12 3", "0.1234567"}) {
        EXPECT_FALSE(DecimalValue::parse(bad)) << bad;
    }
}

// Anything the millionths could not hold exactly is no value at all; leading zeros are fine.
TEST(DecimalValue, RefusesValuesBeyondItsRange) {
    EXPECT_EQ(DecimalValue::parse("999999999999"), (DecimalValue{999999999999, 0}));
    // Twelve whole digits with six decimals is the widest value accepted; its micros is
    // -999999999999999999.
    EXPECT_EQ(DecimalValue::parse("-999999999999.999999"), (DecimalValue{-999999999999999999, 6}));
    EXPECT_EQ(DecimalValue::parse("000000000000000000012.5"), (DecimalValue{125, 1}));
    // Thirteen whole digits are refused whatever the sign or the decimals.
    for (const char* beyond : {"1000000000000", "-9999999999999", "+9999999999999",
                               "1000000000000.0", "99999999999999999999999"}) {
        EXPECT_FALSE(DecimalValue::parse(beyond)) << beyond;
    }
    EXPECT_EQ(DecimalValue::parse("-999999999999.999999")->micros(), -999999999999999999);
}

TEST(DecimalValue, ComparesAcrossDecimals) {
    // 12.34 and 12.340 share micros 12340000, and -1 lies below 0.0001.
    EXPECT_EQ((DecimalValue{1234, 2}).micros(), (DecimalValue{12340, 3}).micros());
    EXPECT_LT((DecimalValue{-1, 0}).micros(), (DecimalValue{1, 4}).micros());
}

}  // namespace
}  // namespace vesk
