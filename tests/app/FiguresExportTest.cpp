/*
 * Checks the figures textfile that the supervisor rewrites on each minute tick. The file is
 * written only when the station configuration names a folder, and it holds counts of restarts,
 * reads and companion launches. A folder that cannot be written is logged once while supervision
 * goes on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/SupervisionFixture.h"
#include "platform/FileSystem.h"

namespace vesk::test {
namespace {

// This is the log text of a failed textfile write. The unwritable-folder test counts the lines
// that contain it.
constexpr const char* kFailing = "监控指标文件写入失败";

class FiguresExportTest : public SupervisionFixture {
  protected:
    void SetUp() override {
        SupervisionFixture::SetUp();
        std::filesystem::create_directories(toFsPath(textfileFolder()));
    }
    std::string textfileFolder() const { return station.file("textfile"); }
    std::string textfile() const { return station.file("textfile/veskCommStartup.prom"); }
    // Matches only a whole line with a newline on each side, so a count of 1 does not also match a
    // count of 10.
    bool textfileHolds(const std::string& line) const {
        return readFile(textfile()).find("\n" + line + "\n") != std::string::npos;
    }
    // Removes the service from the fake process table as if it had exited, so the next check finds
    // it gone.
    void serviceGone() {
        auto& table = processes.table;
        table.erase(
            std::remove_if(table.begin(), table.end(),
                           [](const ProcessEntry& p) { return p.exeName == "veskComm.exe"; }),
            table.end());
    }
};

// The clock's 2024-09-14 08:05:03 as the fake clock counts Unix time.
constexpr const char* kTickTime = "1726301103";

TEST_F(FiguresExportTest, NothingIsWrittenUnlessTheStationNamesAFolder) {
    // The blanks around the folder are set on purpose, because the tick must still find the folder
    // despite them.
    const std::string section = "[Metrics]\r\nTextfileFolder=  " + textfileFolder() + "  \r\n";
    writeFile(station.file("bin/AutoRunConfig.ini"), section);
    form->FormCreate();
    form->minuteTimerTimer();
    EXPECT_TRUE(
        textfileHolds(std::string("vesk_supervisor_last_tick_timestamp_seconds ") + kTickTime));
    form->BtnSaveAutoConfigClick();  // Save keeps the setting as the station wrote it
    EXPECT_NE(readFile(station.file("bin/AutoRunConfig.ini")).find(section), std::string::npos);

    std::filesystem::remove(toFsPath(textfile()));
    // A missing section and an empty setting must both leave the folder empty, even with the comm
    // timer on.
    for (const char* ini : {"", "[Metrics]\r\nTextfileFolder=\r\n"}) {
        SCOPED_TRACE(ini);
        writeFile(station.file("bin/AutoRunConfig.ini"), ini);
        // Rebuilds the configuration from the file just written.
        CreateAutoRunConfig(station.path(), clock, processes);
        config().commTimer = true;
        form->minuteTimerTimer();
        EXPECT_TRUE(std::filesystem::is_empty(toFsPath(textfileFolder())));
    }
}

TEST_F(FiguresExportTest, EachTickRewritesTheFileWithWhatHappenedSinceStart) {
    config().metricsTextfileFolder = textfileFolder();
    install("veskComm.exe");
    install("veskAutoWeight.exe");
    config().autoWeightEnable = true;
    config().autoWeightPath = exe("veskAutoWeight.exe");

    form->minuteTimerTimer();  // the watchdog starts the service and the companion
    EXPECT_TRUE(textfileHolds("vesk_supervisor_service_running 1"));
    EXPECT_TRUE(textfileHolds("vesk_supervisor_service_restarts_total{cause=\"watchdog\"} 1"));

    form->BtnTestCommClick();
    serviceGone();
    // These ten refused reads give the failed count of 10 and the single failed_reads restart.
    for (int i = 0; i < 10; ++i)
        form->weightTimerTimer();  // refused: the poller starts the service again
    http.replies.push_back(ScriptedHttp::ok(reading("12340", "true")));
    // This is 37 seconds after kTickTime, which gives the last good read of 1726301140.
    clock.set({2024, 9, 14, 8, 5, 40, 0});
    form->weightTimerTimer();
    serviceGone();
    // This tick comes a minute after the first one, so the last tick of 1726301163 is kTickTime
    // plus 60. The service being missing again gives the second watchdog restart.
    clock.set({2024, 9, 14, 8, 6, 3, 0});
    form->minuteTimerTimer();

    for (const char* line : {
             "vesk_supervisor_up 1",
             "vesk_supervisor_last_tick_timestamp_seconds 1726301163",
             "vesk_supervisor_build_info{version=\"1.1.7\"} 1",
             "vesk_supervisor_service_running 1",
             "vesk_supervisor_service_restarts_total{cause=\"watchdog\"} 2",
             "vesk_supervisor_service_restarts_total{cause=\"failed_reads\"} 1",
             "vesk_supervisor_service_restarts_total{cause=\"manual\"} 1",
             "vesk_supervisor_weight_reads_total{result=\"good\"} 1",
             "vesk_supervisor_weight_reads_total{result=\"failed\"} 10",
             "vesk_supervisor_last_good_read_timestamp_seconds 1726301140",
             "vesk_supervisor_companion_enabled{companion=\"veskAutoWeight\"} 1",
             "vesk_supervisor_companion_running{companion=\"veskAutoWeight\"} 1",
             "vesk_supervisor_companion_launches_total{companion=\"veskAutoWeight\"} 1",
             "vesk_supervisor_companion_enabled{companion=\"nginx\"} 0",
             "vesk_supervisor_companion_launches_total{companion=\"nginx\"} 0",
         }) {
        EXPECT_TRUE(textfileHolds(line)) << line << "\n" << readFile(textfile());
    }
}

TEST_F(FiguresExportTest, AnUnwritableFolderIsLoggedOnceAndSupervisionGoesOn) {
    writeFile(station.file("taken"), "a file where the folder should be");
    config().metricsTextfileFolder = station.file("taken/textfile");
    install("veskComm.exe");
    // Clearing the table on each tick makes the watchdog launch again, so 20 launches show that
    // supervision kept going despite the failing write.
    for (int tick = 0; tick < 20; ++tick) {
        processes.table.clear();
        form->minuteTimerTimer();
    }
    EXPECT_EQ(processes.launches.size(), 20u);
    const auto lines = startupLog();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find(kFailing) != std::string::npos; }),
              1);

    // Swaps the blocking file for a real folder, so the next tick logs the recovery line and
    // writes the file.
    std::filesystem::remove(toFsPath(station.file("taken")));
    std::filesystem::create_directories(toFsPath(station.file("taken/textfile")));
    form->minuteTimerTimer();
    EXPECT_TRUE(anyHolds(startupLog(), "监控指标文件恢复写入"));
    EXPECT_TRUE(fileExists(station.file("taken/textfile/veskCommStartup.prom")));
}

}  // namespace
}  // namespace vesk::test
