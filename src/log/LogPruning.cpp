/*
 * Removes expired weight and tick-trace logs under Log/Debug in two phases. First it walks each
 * YYYY-MM month folder and each DD day folder inside it, and collects the real folders dated
 * before the cutoff. Then it visits each collected day: it deletes the files named for one of the
 * two categories with that day's own date, and removes the folder when nothing else was in it.
 * Each removal or failed removal adds one line to the returned report.
 */
#include "log/LogPruning.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "log/DailyLog.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// File names are matched against these without regard to case, each with the folder's date
// appended.
constexpr std::string_view kPrunedCategories[] = {kWeightLogCategory, kWeightTimerLogCategory};

// Turns the path back into the byte string that toFsPath built it from, so names compare as UTF-8
// bytes.
std::string textOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Accepts decimal digits only; any other character gives nullopt.
std::optional<int> number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "YYYY-MM" as the log unit names its month folders.
std::optional<LocalTime> monthOf(std::string_view name) {
    // Requires exactly seven characters with the dash at index 4; month 00 or 13 is rejected, and
    // the day is set to 1.
    if (name.size() != 7 || name[4] != '-')
        return std::nullopt;
    const auto year = number(name.substr(0, 4));
    const auto month = number(name.substr(5, 2));
    if (!year || !month || *month < 1 || *month > 12)
        return std::nullopt;
    return LocalTime{*year, *month, 1};
}

// "DD" of a day that the month has.
std::optional<LocalTime> dayOf(const LocalTime& month, std::string_view name) {
    const auto day = number(name);
    if (name.size() != 2 || !day || *day < 1)
        return std::nullopt;
    // A day counts only when it comes before the next month's first. Day 31 in month 4 has the
    // same day number as the first of month 5, so it is rejected; day 29 of month 2 passes only in
    // a leap year.
    LocalTime date = month;
    date.day = *day;
    const LocalTime nextMonth = month.month == 12 ? LocalTime{month.year + 1, 1, 1}
                                                  : LocalTime{month.year, month.month + 1, 1};
    if (localDayNumber(date) >= localDayNumber(nextMonth))
        return std::nullopt;
    return date;
}

// A symbolic link is never followed, whatever it points to.
bool isRealFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    // symlink_status describes the link itself; on error it reports no type, so the entry is
    // skipped.
    return entry.symlink_status(ec).type() == fs::file_type::directory;
}

bool isPrunedFile(const fs::directory_entry& entry, const LocalTime& date) {
    std::error_code ec;
    if (entry.symlink_status(ec).type() != fs::file_type::regular)
        return false;
    const std::string name = textOf(entry.path().filename());
    // Only the name for this folder's own date matches, so a file carrying another date stays.
    const std::string suffix = "_" + formatLocalTime(date, "YYYYMMDD") + ".txt";
    for (const std::string_view category : kPrunedCategories) {
        if (equalsIgnoreAsciiCase(name, std::string(category) + suffix))
            return true;
    }
    return false;
}

void removeOne(const fs::path& path, const char* what, std::vector<std::string>& report) {
    std::error_code ec;
    // remove gives false without an error when the path is already gone, and that case adds no
    // line.
    if (fs::remove(path, ec))
        report.push_back(std::string("删除过期") + what + ": " + textOf(path));
    else if (ec)
        report.push_back(std::string("删除过期") + what + "失败: " + textOf(path) + " " +
                         ec.message());
}

void pruneDay(const fs::path& folder, const LocalTime& date, std::vector<std::string>& report) {
    std::error_code ec;
    std::vector<fs::path> pruned;
    bool othersLeft = false;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (isPrunedFile(entry, date))
            pruned.push_back(entry.path());
        else
            othersLeft = true;
    }
    if (ec)
        return;  // a folder that cannot be listed is not known to hold only logs
    for (const fs::path& file : pruned)
        removeOne(file, "日志文件", report);
    // Checked again after the removals, since a file that could not be removed is still there.
    if (!othersLeft && fs::is_empty(folder, ec))
        removeOne(folder, "日志目录", report);
}

}  // namespace

std::vector<std::string> pruneOldDayLogs(const std::string& debugFolder, const LocalTime& today,
                                         int keepDays) {
    std::vector<std::string> report;
    if (keepDays <= 0 || debugFolder.empty())
        return report;
    // Days strictly before this number expire: with keepDays 1 and today as day N, day N-1 stays
    // and day N-2 is removed.
    const std::int64_t oldestKept = localDayNumber(today) - keepDays;
    // Listed first and removed afterwards, so no folder changes while it is being listed.
    std::vector<std::pair<fs::path, LocalTime>> expired;
    std::error_code ec;
    for (const auto& monthEntry : fs::directory_iterator(toFsPath(debugFolder), ec)) {
        const auto month = monthOf(textOf(monthEntry.path().filename()));
        if (!month || !isRealFolder(monthEntry))
            continue;
        std::error_code dayError;
        for (const auto& dayEntry : fs::directory_iterator(monthEntry.path(), dayError)) {
            const auto date = dayOf(*month, textOf(dayEntry.path().filename()));
            if (date && isRealFolder(dayEntry) && localDayNumber(*date) < oldestKept)
                expired.emplace_back(dayEntry.path(), *date);
        }
    }
    for (const auto& [folder, date] : expired)
        pruneDay(folder, date, report);
    return report;
}

}  // namespace vesk
