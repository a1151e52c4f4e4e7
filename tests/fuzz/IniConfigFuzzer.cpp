// Whatever bytes lie in a configuration file, the station's readers come back with settings,
// and writing one key leaves what every other key reads as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ServiceSettings.h"
#include "autorun/UnitAutoRunConfig.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "settings/UMyUtils.h"

namespace {

using namespace vesk;
using fuzz::require;
namespace fs = std::filesystem;

// One folder for the whole run, laid out like a station: bin/ holds the supervisor's files.
const fs::path& stationFolder() {
    // Made on first use and shared by every input of the run. The random number in the name keeps
    // separate runs from sharing a folder, and the exit hook removes the folder when the process
    // exits normally.
    static const fs::path folder = [] {
        const fs::path made =
            fs::temp_directory_path() / ("vesk-ini-fuzz-" + std::to_string(std::random_device{}()));
        // bin/ has to exist before writeBytes opens files inside it, because an ofstream does not
        // create folders.
        fs::create_directories(made / "bin");
        std::atexit([] { fs::remove_all(stationFolder()); });
        return made;
    }();
    return folder;
}

void writeBytes(const fs::path& path, std::string_view bytes) {
    // trunc keeps a short input from leaving the tail of the previous, longer input in the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Everything the auto-run configuration reads, as one text to compare.
std::string autoRunSnapshot() {
    // Built anew for each snapshot, so the two snapshots compared in the fuzz entry each reflect
    // the file as it is at that moment.
    TAutoRunConfig config(stationFolder().string(), systemClock(), systemProcesses());
    config.ReadConfig(0);
    std::string snapshot = config.msgInfo();
    // The flags are appended in a fixed order as '1' or '0', so a change to any one of them
    // changes the snapshot.
    for (const bool flag : {config.commEnable, config.commTimer, config.autoWeightEnable,
                            config.autoDoorEnable, config.monitorCentorEnable,
                            config.autoBeltEnable, config.nginxEnable, config.carCameraEnable})
        snapshot += flag ? '1' : '0';
    // Each path gets its own '|' separator, so a value that moves from one path to the next still
    // shows as a difference.
    for (const std::string* path :
         {&config.autoWeightPath, &config.autoDoorPath, &config.monitorCentorPath,
          &config.autoBeltPath, &config.nginxPath, &config.carCameraPath})
        snapshot += "|" + *path;
    return snapshot;
}

void readSiteSettings() {
    InitSiteSettings(stationFolder().string());
    std::string prefix = "default";
    ReadSiteValue("FrmVeskCommStartup", "vpb_prefixPath", prefix, 0);
}

void readServiceSettings(const fs::path& path) {
    // The empty callback throws away whatever the loader reports. What is tested is that loading
    // and describing come back for any bytes.
    const ServiceSettings settings = loadServiceSettings(path.string(), [](const std::string&) {});
    describeSettings(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path autoRun = stationFolder() / "bin" / "AutoRunConfig.ini";
    const fs::path service = stationFolder() / "veskComm.ini";
    // Every input goes into all three files, so any reader below that opens one of them meets the
    // fuzzed bytes.
    writeBytes(autoRun, bytes);
    writeBytes(stationFolder() / "bin" / "FormLayout.ini", bytes);
    writeBytes(service, bytes);

    readSiteSettings();
    readServiceSettings(service);
    // Taken before the write, so that the comparison sees only the effect of writing the probe
    // key.
    const std::string before = autoRunSnapshot();

    IniFile ini(autoRun.string());
    ini.writeString("FuzzProbe", "Probe", "12340");
    // The value has to come back exactly, whatever the fuzzed file held around the new section.
    require(ini.readString("FuzzProbe", "Probe", "") == "12340", "a written key reads back");
    require(autoRunSnapshot() == before, "a write leaves the other keys as they read", before);
    return 0;
}
