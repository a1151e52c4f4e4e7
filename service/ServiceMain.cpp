// veskComm.exe: reads the weighing indicator and serves the weight on 127.0.0.1 "/getdata".
// The supervisor starts it without arguments; "--config FILE" points it at another ini file.

#include <atomic>
#include <cstdio>
#include <memory>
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
#include "SimulatorSource.h"
#include "StopSignal.h"
#include "WeightHttpServer.h"
#include "log/DailyLog.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitPortTaken = 2;

void logLine(const std::string& text) {
    vesk::WriteLogEx(text, "veskCommService", true);
}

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
                        vesk::ReadingStore& store, const std::atomic<bool>& stop) {
    const auto& clock = vesk::steadyClock();
    if (settings.usesSimulator()) {
        const auto seed = static_cast<std::uint64_t>(clock.nowMs());
        return std::thread([&feed, &store, &clock, &stop, seed] {
            vesk::SimulatorSource(seed, feed, store, clock).run(stop);
        });
    }
    return std::thread([settings, &feed, &store, &clock, &stop] {
        vesk::SerialReader(settings.serial, feed, store, clock, logLine).run(stop);
    });
}

// The reading side's parts, or why they cannot run: a `Pattern` that does not compile leaves
// the port closed, and every reply says why (code 1), until the file is mended.
struct ReadingSide {
    std::shared_ptr<const vesk::FramePattern> pattern;
    std::string cannotRun;
};

ReadingSide prepareReadingSide(const vesk::ServiceSettings& settings) {
    if (settings.usesSimulator() || settings.protocol != vesk::Protocol::Pattern) {
        return {};
    }
    auto compiled = vesk::FramePattern::compile(settings.pattern);
    return {std::move(compiled.pattern), std::move(compiled.error)};
}

}  // namespace

int main(int argc, char** argv) {
    vesk::joinStartingConsole();
    const auto iniPath = configPath(vesk::programArguments(argc, argv));
    if (!iniPath) {
        std::fprintf(stderr, "usage: %s [--config FILE]\n", argv[0]);
        return kExitUsage;
    }
    vesk::InitLogPaths();
    const auto settings = vesk::loadServiceSettings(*iniPath, logLine);
    logLine("veskComm启动：" + vesk::describeSettings(settings));

    vesk::ReadingStore store(vesk::systemClock(), vesk::steadyClock());
    vesk::WeightHttpServer server(store);
    if (!server.bind(settings.httpPort)) {
        const std::string why = "HTTP端口" + std::string(vesk::WeightHttpServer::kHost) + ":" +
                                std::to_string(settings.httpPort) +
                                "已被占用(可能已有一个veskComm.exe在运行)，本进程退出";
        logLine(why);
        std::fprintf(stderr, "%s\n", vesk::toNarrowKeepingBytes(why).c_str());
        return kExitPortTaken;
    }

    std::atomic<bool> stop{false};
    vesk::callOnStopRequest([&] {
        stop = true;
        server.stop();
    });
    const ReadingSide side = prepareReadingSide(settings);
    // The simulator hands over readings, not bytes: no frame parser of a set protocol is built.
    const vesk::Protocol protocol =
        settings.usesSimulator() ? vesk::Protocol::Simulator : settings.protocol;
    const vesk::IndicatorFeed::Options options{protocol, settings.stableWindowMs, settings.division,
                                               side.pattern};
    std::optional<vesk::IndicatorFeed> feed;
    std::thread source;
    if (side.cannotRun.empty()) {
        feed.emplace(options, store, vesk::steadyClock(), logLine);
        source = startSource(settings, *feed, store, stop);
    } else {
        logLine(side.cannotRun);
        store.portClosed(side.cannotRun);
    }
    server.listen();
    stop = true;
    if (source.joinable()) {
        source.join();
    }
    logLine("veskComm退出");
    return 0;
}
