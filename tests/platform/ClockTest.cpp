/*
 * Checks the local-time helpers and the path helpers. Covered here are pattern formatting, day and
 * second numbering, the system clock's reading, and splitting and joining paths.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace vesk {
namespace {

TEST(FormatLocalTime, BothPatternFamilies) {
    // Fields go year, month, day, hour, minute, second, millisecond; 27 ms checks that ZZZ pads to
    // three digits.
    const LocalTime t{2024, 9, 4, 8, 5, 3, 27};
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // An upper-case family (YYYY, DD, NN for minutes, ZZZ) and a lower-case family (yyyy or yy,
    // dd, mm for minutes) both work, and MM and HH are month and hour in each. Any other
    // character, blanks included, passes through.
    const Case cases[] = {
        {"YYYY-MM-DD HH:NN:SS.ZZZ ", "2024-09-04 08:05:03.027 "},
        {"yy-MM-dd HH:mm:ss ", "24-09-04 08:05:03 "},
        {" yyyy-MM-dd HH:mm ", " 2024-09-04 08:05 "},
        {"YYYYMMDD", "20240904"},
        {"YYYY-MM", "2024-09"},
        {"dd", "04"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLocalTime(t, c.pattern), c.expected) << c.pattern;
    }
}

TEST(LocalDayNumber, CountsCalendarDaysAcrossLeapYearsAndMonthEnds) {
    struct Case {
        LocalTime from, to;
        std::int64_t days;
    };
    const Case cases[] = {
        {{1970, 1, 1}, {1970, 1, 1}, 0},
        {{2024, 2, 28}, {2024, 3, 1}, 2},  // a leap year
        {{2023, 2, 28}, {2023, 3, 1}, 1},
        {{2100, 2, 28}, {2100, 3, 1}, 1},  // a century that is no leap year
        {{2024, 12, 31}, {2025, 1, 1}, 1},
        {{2024, 9, 14}, {2025, 9, 14}, 365},
        {{2023, 9, 14}, {2024, 9, 14}, 366},
    };
    for (const auto& c : cases) {
        // Differences between day numbers test the calendar rules: 2024 gains a February day and
        // 2100 does not.
        EXPECT_EQ(localDayNumber(c.to) - localDayNumber(c.from), c.days)
            << formatLocalTime(c.from, "YYYY-MM-DD") << " to "
            << formatLocalTime(c.to, "YYYY-MM-DD");
    }
    // localDayNumber counts from the first day of 1970 as 0, so the next day is 1.
    EXPECT_EQ(localDayNumber({1970, 1, 2}), 1);
    // Second numbers continue across midnight, so 00:00:00 follows 23:59:59 by exactly one.
    EXPECT_EQ(
        localSecondNumber({2024, 9, 14, 8, 10, 3}) - localSecondNumber({2024, 9, 14, 8, 5, 3}),
        300);
    EXPECT_EQ(
        localSecondNumber({2024, 9, 15, 0, 0, 0}) - localSecondNumber({2024, 9, 14, 23, 59, 59}),
        1);
}

TEST(SystemClock, GivesAPlausibleLocalTime) {
    const LocalTime t = systemClock().now();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_LT(t.millisecond, 1000);
}

TEST(PathParts, FolderAndFileName) {
    EXPECT_EQ(folderOf("/opt/station/nginx.exe"), "/opt/station");
    // A file directly under the root keeps "/" as its folder, while a bare name has an empty
    // folder.
    EXPECT_EQ(folderOf("/nginx.exe"), "/");
    EXPECT_EQ(folderOf("nginx.exe"), "");
    EXPECT_EQ(fileNameOf("/opt/station/nginx.exe"), "nginx.exe");
    const std::string joined = std::string("/opt/station") + pathSeparator() + "bin";
    // joinPath adds pathSeparator() only when the folder does not already end in a slash.
    EXPECT_EQ(joinPath("/opt/station", "bin"), joined);
    EXPECT_EQ(joinPath("/opt/station/", "bin"), "/opt/station/bin");
    EXPECT_FALSE(executableFolder().empty());
}

}  // namespace
}  // namespace vesk
