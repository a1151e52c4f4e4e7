// veskComm.exe: reads the weighing indicator and serves the weight on 127.0.0.1 "/getdata",
// with its status on "/status" and its metrics on "/metrics".
// The supervisor starts it without arguments; "--config FILE" points it at another ini file.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "IndicatorFeed.h"
#include "MonotonicClock.h"
#include "ProgramStart.h"
#include "ReadingStore.h"
#include "SerialReader.h"
#include "ServiceSettings.h"
#include "ServiceStatistics.h"
#include "SimulatorSource.h"
#include "StopSignal.h"
#include "WeightHttpServer.h"
#include "log/DailyLog.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace {

// Exit codes: 64 for arguments the program does not take, 2 when the HTTP port is already bound.
constexpr int kExitUsage = 64;
constexpr int kExitPortTaken = 2;

// Every log line of the service goes to the daily log under the name "veskCommService".
void logLine(const std::string& text) {
    vesk::WriteLogEx(text, "veskCommService", true);
}

// No arguments give bin\veskComm.ini beside the executable. Only exactly "--config FILE" names
// another file, so "--config" alone or any extra argument leads to the usage message.
std::optional<std::string> configPath(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return vesk::joinPath(vesk::joinPath(vesk::executableFolder(), "bin"), "veskComm.ini");
    }
    if (arguments.size() == 2 && arguments[0] == "--config") {
        return arguments[1];
    }
    return std::nullopt;
}

// Runs the reading side on its own thread until `stop`.
std::thread startSource(const vesk::ServiceSettings& settings, vesk::IndicatorFeed& feed,
                        vesk::ReadingStore& store, vesk::ServiceStatistics& statistics,
                        const std::atomic<bool>& stop) {
    // The simulator and the serial reader both run on the same steady clock the rest of main uses.
    const auto& clock = vesk::steadyClock();
    if (settings.usesSimulator()) {
        // The simulator is seeded from the monotonic milliseconds at start.
        const auto seed = static_cast<std::uint64_t>(clock.nowMs());
        // Captures by reference are sound only because main joins this thread before feed, store
        // and stop go out of scope.
        return std::thread([&feed, &store, &clock, &stop, seed] {
            vesk::SimulatorSource(seed, feed, store, clock).run(stop);
        });
    }
    // settings is captured by copy, so the thread keeps its own copy of the settings.
    return std::thread([settings, &feed, &store, &statistics, &clock, &stop] {
        vesk::SerialReader(settings.serial, feed, store, statistics, clock, logLine).run(stop);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Joined first, so that even the usage message shows in the starting console.
    vesk::joinStartingConsole();
    const auto iniPath = configPath(vesk::programArguments(argc, argv));
    if (!iniPath) {
        std::fprintf(stderr, "usage: %s [--config FILE]\n", argv[0]);
        return kExitUsage;
    }
    // Log paths are set before loadServiceSettings, whose complaints already go through logLine.
    vesk::InitLogPaths();
    const auto settings = vesk::loadServiceSettings(*iniPath, logLine);
    logLine("veskComm启动：" + vesk::describeSettings(settings));

    const auto startTime = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    vesk::ServiceStatistics statistics(vesk::steadyClock(), startTime.count());
    vesk::ReadingStore store(vesk::systemClock(), vesk::steadyClock());
    vesk::WeightHttpServer server(store, statistics, vesk::serviceFacts(settings));
    // Bound before the reader starts, so a second instance exits without touching the indicator's
    // port.
    if (!server.bind(settings.httpPort)) {
        const std::string why = "HTTP端口" + std::string(vesk::WeightHttpServer::kHost) + ":" +
                                std::to_string(settings.httpPort) +
                                "已被占用(可能已有一个veskComm.exe在运行)，本进程退出";
        logLine(why);
        std::fprintf(stderr, "%s\n", vesk::toNarrowKeepingBytes(why).c_str());
        return kExitPortTaken;
    }

    std::atomic<bool> stop{false};
    // A stop request sets the flag for the reader thread and stops the server, which ends listen
    // below.
    vesk::callOnStopRequest([&] {
        stop = true;
        server.stop();
    });
    const vesk::IndicatorFeed::Options options{settings.protocol, settings.stableWindowMs,
                                               settings.division};
    vesk::IndicatorFeed feed(options, store, statistics, vesk::steadyClock(), logLine);
    std::thread source = startSource(settings, feed, store, statistics, stop);
    // Blocks on the server until it is stopped.
    server.listen();
    // Set again in case listen returned on its own; the join then waits for the reader to see the
    // flag within one read time-out or pause step.
    stop = true;
    source.join();
    logLine("veskComm退出");
    return 0;
}
