/*
 * Converts indicator weights between text and an integer count of the last displayed digit:
 * parse() reads the text, micros() scales to millionths for comparison, and toJsonNumber() writes
 * the same digits back.
 */
#include "DecimalValue.h"

#include <cstdlib>

namespace vesk {
namespace {

std::int64_t powerOfTen(int exponent) {
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i) {
        result *= 10;
    }
    return result;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::int64_t DecimalValue::micros() const {
    // For 12.34 (1234 units, 2 decimals): 1234 × 10^4 = 12340000.
    return units * powerOfTen(kMaxDecimals - decimals);
}

std::string DecimalValue::toJsonNumber() const {
    std::string digits = std::to_string(units < 0 ? -units : units);
    if (decimals > 0) {
        const auto width = static_cast<std::size_t>(decimals) + 1;
        if (digits.size() < width) {
            // Padding to one more digit than the decimals keeps a leading 0: -50 with 2 decimals
            // becomes "050", then "0.50", then "-0.50".
            digits.insert(0, width - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    // A negative zero is still zero; JSON readers differ on "-0".
    return units < 0 ? "-" + digits : digits;
}

std::optional<DecimalValue> DecimalValue::parse(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Any number of leading zeros, but never more digits than the limit allows: the count of
    // units stays below kWholeLimit times 10^kMaxDecimals, far inside 64 bits.
    constexpr std::int64_t kUnitsLimit = kWholeLimit * 1'000'000;
    DecimalValue value;
    bool seenPoint = false;
    int integerDigits = 0;
    for (const char c : text) {
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (isDigit(c)) {
            // Checked before multiplying, so units never exceed 10^18 − 1.
            if (value.units >= kUnitsLimit / 10) {
                return std::nullopt;
            }
            value.units = value.units * 10 + (c - '0');
            (seenPoint ? value.decimals : integerDigits) += 1;
        } else {
            return std::nullopt;
        }
    }
    // Rejects an empty string, a bare sign, ".5", "5.", more than six decimals, and a whole part
    // of kWholeLimit or more.
    if (integerDigits == 0 || (seenPoint && value.decimals == 0) || value.decimals > kMaxDecimals ||
        value.units >= kWholeLimit * powerOfTen(value.decimals)) {
        return std::nullopt;
    }
    if (negative) {
        value.units = -value.units;
    }
    return value;
}

}  // namespace vesk
