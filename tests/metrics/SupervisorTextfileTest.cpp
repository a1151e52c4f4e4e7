/*
 * Checks how SupervisorTextfile puts metrics text into its file in a folder. Each write must swap
 * in a fresh file rather than change the old one in place. A folder that cannot be written gives
 * one note when writing starts to fail and one when it recovers. A text rendered from
 * SupervisorFigures must pass promtool's check when that tool is configured. write returns an
 * optional note, and std::nullopt covers both success and a failure that was already reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "metrics/SupervisorFigures.h"
#include "metrics/SupervisorFiguresText.h"
#include "metrics/SupervisorTextfile.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace vesk::test {
namespace {

// Gives the bare names of the folder's entries in directory order, which is unspecified, so
// callers sort them or expect a single name.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(toFsPath(folder)))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(SupervisorTextfileTest, TheFileIsReplacedWholeWithNothingLeftBeside) {
    TempDir folder;
    SupervisorTextfile textfile;
    const std::string target = folder.file(SupervisorTextfile::kFileName);
    EXPECT_EQ(textfile.write(folder.path(), "vesk_supervisor_up 1\n"), std::nullopt);
    // A second name for the first file: a rewrite in place would change what it shows.
    std::filesystem::create_hard_link(toFsPath(target), toFsPath(folder.file("first")));

    // The hard link keeps the old content only if the target name now points at a different file,
    // so this write must replace the file, not truncate and refill it.
    EXPECT_EQ(textfile.write(folder.path(), "vesk_supervisor_up 1\nsecond 2\n"), std::nullopt);

    EXPECT_EQ(readFile(target), "vesk_supervisor_up 1\nsecond 2\n");
    EXPECT_EQ(readFile(folder.file("first")), "vesk_supervisor_up 1\n");
    std::vector<std::string> names = namesIn(folder.path());
    std::sort(names.begin(), names.end());
    // Exactly the link and the target may remain; a temporary left over from either write would
    // show up as a third name.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "veskCommStartup.prom"}));
}

TEST(SupervisorTextfileTest, AnUnwritableFolderIsReportedOnceAndSoIsItsRecovery) {
    TempDir station;
    writeFile(station.file("taken"), "a file where the folder should be");
    const std::string folder = station.file("taken/textfile");
    SupervisorTextfile textfile;
    std::vector<std::string> notes;
    const auto writeTimes = [&](int times) {
        for (int i = 0; i < times; ++i) {
            if (const auto note = textfile.write(folder, "vesk_supervisor_up 1\n"))
                notes.push_back(*note);
        }
    };

    // The folder's parent is a regular file, so every write fails, yet twenty failures must give a
    // single note.
    writeTimes(20);
    ASSERT_EQ(notes.size(), 1u);
    // rfind with position 0 checks only that the note starts with the failure text, the full file
    // path and the opening full-width bracket; the system's reason after it is not compared.
    EXPECT_EQ(notes[0].rfind(
                  "监控指标文件写入失败：" + joinPath(folder, "veskCommStartup.prom") + "（", 0),
              0u)
        << notes[0];

    // Replacing the blocking file with a real folder lets the next write succeed, and across five
    // writes that recovery must be noted exactly once.
    std::filesystem::remove(toFsPath(station.file("taken")));
    std::filesystem::create_directories(toFsPath(folder));
    writeTimes(5);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "监控指标文件恢复写入：" + joinPath(folder, "veskCommStartup.prom"));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"veskCommStartup.prom"});
}

// The linter of the Prometheus distribution, where the machine has it.
TEST(SupervisorTextfileTest, PromtoolAcceptsTheWrittenFile) {
    // VESK_PROMTOOL is a build-time string; when it is empty no promtool path is known and the
    // test is skipped.
    const std::string promtool = VESK_PROMTOOL;
    if (promtool.empty())
        GTEST_SKIP() << "promtool is not installed";
    // One tick, one restart, a successful and a failed weight read, and two companions with
    // opposite flag values give the rendered text several kinds of series to lint.
    SupervisorFigures figures;
    figures.noteTick(1726301130, true);
    figures.countRestart(RestartCause::FailedReads);
    figures.countWeightRead(true, 1726301100);
    figures.countWeightRead(false, 1726301103);
    figures.noteCompanion("veskAutoWeight", true, true, true);
    figures.noteCompanion("nginx", false, false, false);
    TempDir folder;
    SupervisorTextfile textfile;
    ASSERT_EQ(textfile.write(folder.path(), renderSupervisorFigures(figures, "1.1.7")),
              std::nullopt);
    const std::string output = folder.file("promtool.out");
    // The file goes to promtool on standard input, and both output streams go to a file so they
    // can be shown; the empty-output check also fails the test on warnings.
    const std::string command = "\"" + promtool + "\" check metrics < \"" +
                                folder.file(SupervisorTextfile::kFileName) + "\" > \"" + output +
                                "\" 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(output);
    EXPECT_EQ(readFile(output), "");
}

}  // namespace
}  // namespace vesk::test
