/*
 * Tests pruneOldDayLogs on a temporary Log/Debug tree. It removes only files of the pruned
 * categories whose day folder and file name agree on a real date more than the limit before today.
 * Day folders are removed once they are empty, and a report line is returned for the work done.
 * Everything else stays, and symbolic links are never followed out of the tree.
 */
#include "log/LogPruning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/TempDir.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// A Log/Debug folder with what a year of a station leaves: the two pruned categories per day,
// other programs' files beside them, and the month-level activity log.
class LogPruning : public ::testing::Test {
  protected:
    // at() builds a path inside the temporary folder, put() writes a one-line file there, and
    // exists() checks a path there.
    std::string at(const std::string& relative) const { return dir.file(relative); }
    void put(const std::string& relative) { writeFile(at(relative), "line\r\n"); }
    bool exists(const std::string& relative) const { return fs::exists(at(relative)); }

    TempDir dir;
    // With a limit of 31 days, 2024-08-14 is exactly at the limit and kept, and 2024-08-13 is the
    // newest day removed.
    const LocalTime today{2024, 9, 14, 0, 0, 30};
};

TEST_F(LogPruning, RemovesOnlyTheWeightLogsOfDaysPastTheLimit) {
    const struct {
        const char* file;
        bool kept;
    } files[] = {
        {"2024-08/14/veskCommLogStartup_20240814.txt", true},  // 31 days old: the limit itself
        {"2024-08/14/veskWeightTimerStartup_20240814.txt", true},
        {"2024-08/13/veskCommLogStartup_20240813.txt", false},
        {"2024-08/13/VESKWEIGHTTIMERSTARTUP_20240813.txt", false},
        {"2023-02/28/veskCommLogStartup_20230228.txt", false},
        {"2024-07/02/veskAutoWeightLog_20240702.txt", true},  // another program's
        {"2024-07/02/veskCommLogStartup_20240702.txt", false},
        {"2024-07/03/veskCommLogStartup_20240704.txt", true},  // not its folder's date
        {"2024-07/03/veskCommLogStartup_20240703.txt.bak", true},
        {"2024-07/veskCommStartup_20240701.txt", true},  // the activity log
        {"2024-07/5/veskCommLogStartup_20240705.txt", true},
        {"2024-13/01/veskCommLogStartup_20241301.txt", true},
        {"2023-02/30/veskCommLogStartup_20230230.txt", true},
        {"backup/01/veskCommLogStartup_20240101.txt", true},
    };
    for (const auto& file : files)
        put(file.file);

    const std::vector<std::string> report = pruneOldDayLogs(dir.path(), today, 31);

    for (const auto& file : files)
        EXPECT_EQ(exists(file.file), file.kept) << file.file;
    EXPECT_FALSE(exists("2024-08/13"));
    EXPECT_FALSE(exists("2023-02/28"));
    // A day folder is removed only when nothing is left in it.
    EXPECT_TRUE(exists("2024-07/02"));  // it still holds another program's file
    // Six report lines for this tree, each starting with the fixed prefix checked below.
    EXPECT_EQ(report.size(), 6u);
    for (const std::string& line : report)
        EXPECT_EQ(line.rfind("删除过期日志", 0), 0u) << line;
    // A second pass over the same tree finds nothing to remove and reports nothing.
    EXPECT_TRUE(pruneOldDayLogs(dir.path(), today, 31).empty());
}

TEST_F(LogPruning, ZeroKeepsEverything) {
    put("2020-01/01/veskCommLogStartup_20200101.txt");
    // A limit of 0 turns pruning off, however old the files are.
    EXPECT_TRUE(pruneOldDayLogs(dir.path(), today, 0).empty());
    EXPECT_TRUE(exists("2020-01/01/veskCommLogStartup_20200101.txt"));
}

TEST_F(LogPruning, NeverFollowsASymbolicLink) {
    TempDir elsewhere;
    const std::string outside[] = {elsewhere.file("02/veskCommLogStartup_20200102.txt"),
                                   elsewhere.file("veskCommLogStartup_20200203.txt"),
                                   elsewhere.file("target.txt")};
    for (const std::string& file : outside)
        writeFile(file, "line\r\n");
    std::error_code ec;
    // Three links: a month folder, a day folder and a file, each pointing outside. The names look
    // like dates old enough to be pruned with a limit of 1.
    fs::create_directory_symlink(elsewhere.path(), at("2020-01"), ec);  // a month folder
    fs::create_directories(at("2020-02"));
    // Each later link is made only if the earlier ones succeeded, so the first failure skips the
    // whole test.
    if (!ec)
        fs::create_directory_symlink(elsewhere.path(), at("2020-02/03"), ec);  // a day folder
    fs::create_directories(at("2020-03/04"));
    const std::string fileLink = at("2020-03/04/veskCommLogStartup_20200304.txt");
    if (!ec)
        fs::create_symlink(outside[2], fileLink, ec);
    if (ec)
        GTEST_SKIP() << "this system makes no symbolic links here: " << ec.message();

    pruneOldDayLogs(dir.path(), today, 1);

    for (const std::string& file : outside)
        EXPECT_TRUE(fs::exists(file)) << file;
    // The file link itself also stays, not just its target.
    EXPECT_TRUE(fs::is_symlink(fileLink));
}

}  // namespace
}  // namespace vesk
