/*
 * Formats a LocalTime by pattern tokens and turns calendar dates into day and second counts for
 * comparing them.
 */
#include "platform/Clock.h"

#include <chrono>
#include <cstdio>

namespace vesk {
namespace {

void appendNumber(std::string& out, int value, int width) {
    char buffer[16];
    // Zero-padded to width; a wider value is not cut, so 123 with width 2 gives 123.
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    out += buffer;
}

bool startsWith(std::string_view text, std::size_t at, std::string_view token) {
    return text.substr(at, token.size()) == token;
}

}  // namespace

std::string formatLocalTime(const LocalTime& time, std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 8);
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Longer tokens are tried first, yyyy before yy; uppercase MM is month, lowercase mm is
        // minute.
        if (startsWith(pattern, i, "yyyy") || startsWith(pattern, i, "YYYY")) {
            appendNumber(out, time.year, 4);
            i += 4;
        } else if (startsWith(pattern, i, "yy")) {
            appendNumber(out, time.year % 100, 2);
            i += 2;
        } else if (startsWith(pattern, i, "ZZZ")) {
            appendNumber(out, time.millisecond, 3);
            i += 3;
        } else if (startsWith(pattern, i, "MM")) {
            appendNumber(out, time.month, 2);
            i += 2;
        } else if (startsWith(pattern, i, "dd") || startsWith(pattern, i, "DD")) {
            appendNumber(out, time.day, 2);
            i += 2;
        } else if (startsWith(pattern, i, "HH")) {
            appendNumber(out, time.hour, 2);
            i += 2;
        } else if (startsWith(pattern, i, "mm") || startsWith(pattern, i, "NN")) {
            appendNumber(out, time.minute, 2);
            i += 2;
        } else if (startsWith(pattern, i, "ss") || startsWith(pattern, i, "SS")) {
            appendNumber(out, time.second, 2);
            i += 2;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

// The proleptic Gregorian day count, shifted so that March starts the year and the leap day
// comes last.
std::int64_t localDayNumber(const LocalTime& time) {
    // January and February count in the previous year so the leap day ends the year. For month 1,
    // monthFromMarch is 10, so the month starts at day (153*10+2)/5 = 306.
    const std::int64_t year = time.month <= 2 ? time.year - 1 : time.year;
    // Subtracting 399 first makes the division round down for negative years, keeping yearOfEra in
    // 0..399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t monthFromMarch = (time.month + 9) % 12;
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + time.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 days make 400 years; 719468 moves the origin so the count starts at the Unix epoch.
    return era * 146097 + dayOfEra - 719468;
}

std::int64_t localSecondNumber(const LocalTime& time) {
    // Milliseconds are dropped.
    return localDayNumber(time) * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

std::int64_t Clock::unixTimeNow() const {
    // duration_cast truncates any fraction of a second.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace vesk
