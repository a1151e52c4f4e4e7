// Cost of the file paths the supervisor takes most: one log line (every weight read writes one),
// one full read of the auto-run configuration (every start-up) and one Save of it (the settings
// page; a single rewrite of the file, flushed to disk).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "autorun/UnitAutoRunConfig.h"
#include "log/DailyLog.h"

namespace {

namespace fs = std::filesystem;

// A uniquely named folder under the system temp directory. It is created on construction and
// removed with all its contents on destruction, so each benchmark starts from an empty station
// folder of its own.
class ScratchFolder {
  public:
    ScratchFolder() {
        path_ =
            fs::temp_directory_path() / ("vesk-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ec);
    }
    std::string path() const { return path_.string(); }

  private:
    fs::path path_;
};

void BM_WriteLogExLine(benchmark::State& state) {
    ScratchFolder folder;
    // The log paths are set under the scratch folder before the timed loop, so each iteration
    // measures only the writing of one line.
    vesk::InitLogPaths(folder.path(), vesk::systemClock());
    const std::string text = "{\"code\":0,\"comm\":{\"value\":\"12.34\",\"stable\":1}} 12.34 Kg";
    // Each iteration writes the same text with the same tag and flag. DoNotOptimize keeps the call
    // and its result from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk::WriteLogEx(text, "veskCommLogStartup", true));
}
BENCHMARK(BM_WriteLogExLine);

// Every section enabled, with its path and update time.
void writeFullConfig(const std::string& stationFolder) {
    // The file sits in a bin folder inside the station folder. Binary mode keeps the CRLF line
    // ends exactly as written, and all seven sections come with an enable flag and an update time.
    fs::create_directories(stationFolder + "/bin");
    std::ofstream(stationFolder + "/bin/AutoRunConfig.ini", std::ios::binary)
        << "[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\nCommUpdateTime=2024-09-14 08:05:09\r\n"
           "[veskAutoWeight]\r\nAutoWeightEnable=1\r\nAutoWeightPath=C:\\vesk\\w.exe\r\n"
           "AutoWeightUpdateTime=2024-09-14 08:05:09\r\n"
           "[veskAutoDoor]\r\nAutoDoorEnable=1\r\nAutoDoorPath=C:\\vesk\\d.exe\r\n"
           "AutoDoorUpdateTime=2024-09-14 08:05:09\r\n"
           "[veskMonitorCentor]\r\nMonitorCentorEnable=1\r\nMonitorCentorPath=C:\\vesk\\m.exe\r\n"
           "MonitorCentorUpdateTime=2024-09-14 08:05:09\r\n"
           "[veskAutoBelt]\r\nAutoBeltEnable=1\r\nAutoBeltPath=C:\\vesk\\b.exe\r\n"
           "AutoBeltUpdateTime=2024-09-14 08:05:09\r\n"
           "[nginx]\r\nNginxEnable=1\r\nNginxPath=C:\\nginx\\nginx.exe\r\n"
           "NginxUpdateTime=2024-09-14 08:05:09\r\n"
           "[carCamera]\r\nCarCameraEnable=1\r\nCarCameraPath=C:\\vesk\\c.exe\r\n"
           "CarCameraUpdateTime=2024-09-14 08:05:09\r\n";
}

void BM_ReadConfigFullFile(benchmark::State& state) {
    ScratchFolder folder;
    // The file is written once before timing, so every timed ReadConfig reads the same full file.
    writeFullConfig(folder.path());
    vesk::TAutoRunConfig config(folder.path(), vesk::systemClock(), vesk::systemProcesses());
    for (auto _ : state)
        benchmark::DoNotOptimize(config.ReadConfig(0));
}
BENCHMARK(BM_ReadConfigFullFile);

void BM_WriteConfigFullFile(benchmark::State& state) {
    ScratchFolder folder;
    writeFullConfig(folder.path());
    vesk::TAutoRunConfig config(folder.path(), vesk::systemClock(), vesk::systemProcesses());
    // One read before timing loads the full file, so each timed WriteConfig starts from the values
    // of all seven sections.
    config.ReadConfig(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(config.WriteConfig(0));
}
BENCHMARK(BM_WriteConfigFullFile);

}  // namespace

BENCHMARK_MAIN();
