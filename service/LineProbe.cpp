#include "LineProbe.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr int kReadTimeoutMs = 100;

}  // namespace

LineProbe::LineProbe(Opener opener, ParserCandidates candidates, const MonotonicClock& clock,
                     int listenMs)
    : opener_(std::move(opener)),
      search_(std::move(candidates)),
      clock_(clock),
      listenMs_(listenMs) {}

LineProbe::Outcome LineProbe::run(const std::string& portName, const std::atomic<bool>& stop,
                                  const SampleSink& onSample) const {
    Outcome outcome;
    std::vector<LineVerdict> verdicts;
    for (const auto& line : LineSearch::commonSettings(portName)) {
        if (stop) {
            break;
        }
        LineSample sample = listen(line, stop);
        // A port that will not open at the first setting is missing or taken; at any
        // other setting it merely refuses that setting.
        if (outcome.samples.empty() && !sample.openError.empty()) {
            outcome.openError = sample.openError;
            break;
        }
        verdicts.push_back(sample.verdict);
        outcome.samples.push_back(std::move(sample));
        if (!onSample(outcome.samples.back())) {
            break;
        }
    }
    outcome.chosen = LineSearch::choose(verdicts);
    return outcome;
}

// Each setting gets a port opened afresh, so that nothing the driver took in at the setting
// before is read as if it came at this one. A port may refuse some settings (many refuse 7
// data bits) and still take the others.
LineSample LineProbe::listen(const SerialSettings& line, const std::atomic<bool>& stop) const {
    LineSample sample;
    sample.line = line;
    auto port = opener_(line, sample.openError);
    if (!port) {
        return sample;
    }
    char buffer[512];
    const std::int64_t start = clock_.nowMs();
    for (std::int64_t elapsed = 0; elapsed < listenMs_ && !stop; elapsed = clock_.nowMs() - start) {
        const int timeout =
            static_cast<int>(std::min<std::int64_t>(kReadTimeoutMs, listenMs_ - elapsed));
        const auto result = port->read(buffer, sizeof buffer, timeout);
        if (result.failed) {
            sample.openError = result.error;
            return sample;
        }
        sample.byteCount += result.count;
        const std::size_t room = kMaxKeptBytes - sample.bytes.size();
        sample.bytes.append(buffer, std::min(room, result.count));
    }
    sample.verdict = search_.judge(sample.bytes);
    return sample;
}

}  // namespace vesk
