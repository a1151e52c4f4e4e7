/*
 * Runs the --probe command. It parses the arguments and loads the service settings to choose which
 * protocols to try. It then listens on one named port, or on every listed port, at each common
 * line setting and prints each sample as it completes. Finally it reports the first setting a
 * protocol won at, and with --write saves that setting and protocol to the ini file. The exit code
 * says found, nothing found or bad usage.
 */
#include "ProbeCommand.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <optional>

#include "FramePattern.h"
#include "LineProbe.h"
#include "ProbeReport.h"
#include "Protocol.h"
#include "SerialPortList.h"
#include "ServiceSettings.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace vesk {
namespace {

// 0 when a setting was found (and written if asked), 1 when none was or writing failed, 2 for
// arguments that do not parse.
constexpr int kExitFound = 0;
constexpr int kExitNoneFound = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxSeconds = 3600;

struct ProbeRequest {
    std::string port;
    int seconds = LineProbe::kDefaultListenMs / 1000;
    bool write = false;
    std::string iniPath;
};

// What the probe made of the ports: the first setting a protocol won at, else the first at
// which several protocols read alike.
struct Findings {
    std::optional<LineSample> found;
    std::optional<LineSample> undecided;
};

void print(const std::string& text) {
    std::fputs(toNarrowKeepingBytes(text).c_str(), stdout);
    // Flushed at once, so each setting's line shows while the next setting is still being listened
    // to.
    std::fflush(stdout);
}

std::optional<int> parseSeconds(const std::string& text) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number from 1 to kMaxSeconds, so "30s", "0" and "4000" are all
    // refused.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 1 ||
        value > kMaxSeconds) {
        return std::nullopt;
    }
    return value;
}

std::optional<ProbeRequest> parseRequest(const std::vector<std::string>& arguments,
                                         const std::string& defaultIniPath) {
    ProbeRequest request;
    request.iniPath = defaultIniPath;
    // Index 0 holds --probe itself. A flag with no value after it, a second port name, an empty
    // argument or an unknown flag all fall to the last branch and make the request invalid.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--seconds" && hasValue) {
            const auto seconds = parseSeconds(arguments[++i]);
            if (!seconds) {
                return std::nullopt;
            }
            request.seconds = *seconds;
        } else if (argument == "--config" && hasValue) {
            request.iniPath = arguments[++i];
        } else if (argument == "--write") {
            request.write = true;
        } else if (argument.rfind("--", 0) != 0 && request.port.empty() && !argument.empty()) {
            request.port = argument;
        } else {
            return std::nullopt;
        }
    }
    return request;
}

void probePort(const std::string& port, const LineProbe& probe, Findings& findings) {
    print("\n== 串口 Port " + port + " ==\n");
    // Nothing sets this flag and the sink always returns true, so every common setting is heard.
    const std::atomic<bool> never{false};
    const auto outcome = probe.run(port, never, [](const LineSample& sample) {
        print(describeSample(sample));
        return true;
    });
    if (!outcome.openError.empty()) {
        print("  无法打开 cannot open: " + outcome.openError + "\n");
    }
    // Across ports, only the first result found in probing order is kept.
    if (outcome.found() != nullptr && !findings.found) {
        findings.found = *outcome.found();
    }
    for (const auto& sample : outcome.samples) {
        // The first sample on which several protocols read alike is kept, to explain the failure
        // when no port gives a result.
        if (!sample.verdict.readAlike().empty() && !findings.undecided) {
            findings.undecided = sample;
        }
    }
}

int writeFound(const LineSample& found, const std::string& iniPath) {
    try {
        saveSerialSettings(iniPath, found.line, found.verdict.detected);
    } catch (const IniWriteError& error) {
        print("\n写入失败 not written: " + std::string(error.what()) + "\n");
        return kExitNoneFound;
    }
    print("\n已写入 written to " + iniPath + "\n");
    return kExitFound;
}

}  // namespace

bool asksForProbe(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments[0] == "--probe";
}

int runProbeCommand(const std::vector<std::string>& arguments, const std::string& defaultIniPath) {
    const auto request = parseRequest(arguments, defaultIniPath);
    if (!request) {
        std::fputs("usage: veskComm.exe --probe [PORT] [--seconds N] [--write] [--config FILE]\n",
                   stderr);
        return kExitUsage;
    }
    // Messages from loading are dropped; the probe only needs the protocol and the pattern.
    const auto settings = loadServiceSettings(request->iniPath, [](const std::string&) {});
    if (settings.protocol != Protocol::Auto && settings.protocol != Protocol::Simulator) {
        print("只试 only trying Protocol=" + protocolName(settings.protocol) + " (" +
              request->iniPath + "); Protocol=auto 试全部协议 tries every protocol\n");
    }
    // A pattern that does not compile would leave the search with no parser, so its compile error
    // is shown here instead.
    if (settings.protocol == Protocol::Pattern) {
        const auto compiled = FramePattern::compile(settings.pattern);
        if (!compiled.pattern) {
            print(compiled.error + "\n");
            return kExitNoneFound;
        }
    }
    // Each setting is listened to for the requested seconds, which default to 3 through
    // kDefaultListenMs.
    const LineProbe probe(openSerialPort, searchCandidates(settings), steadyClock(),
                          request->seconds * 1000);
    const auto ports =
        request->port.empty() ? listSerialPorts() : std::vector<std::string>{request->port};
    if (ports.empty()) {
        print("未找到串口 no serial ports found\n");
        return kExitNoneFound;
    }
    Findings findings;
    for (const auto& port : ports) {
        probePort(port, probe, findings);
    }
    if (!findings.found) {
        print(findings.undecided
                  ? "\n" + describeUndecided(*findings.undecided)
                  : "\n未找到 nothing found: 没有协议读出数据 no protocol read the port at any "
                    "setting\n");
        return kExitNoneFound;
    }
    const LineSample& found = *findings.found;
    print("\n结果 result: " + found.line.portName + " " + describeLine(found.line) + " " +
          found.verdict.detected +
          "\n请在 bin\\veskComm.ini 中使用 put these lines in bin\\veskComm.ini:\n" +
          serialSectionText(found.line, found.verdict.detected));
    return request->write ? writeFound(found, request->iniPath) : kExitFound;
}

}  // namespace vesk
