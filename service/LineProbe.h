#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LineSearch.h"
#include "MonotonicClock.h"
#include "SerialPort.h"

namespace vesk {

// The bytes heard at one line setting and what they read as.
struct LineSample {
    SerialSettings line;
    std::string bytes;
    // Every byte heard, also those beyond what was kept in `bytes`.
    std::size_t byteCount = 0;
    LineVerdict verdict;
    // Why the port would not open or read at this setting; nothing was heard then.
    std::string openError;
};

// Listens on a port at each common line setting in turn and says at which one the indicator
// reads. It only ever reads: an indicator that takes commands must not be sent any.
class LineProbe {
  public:
    using Opener = std::function<std::unique_ptr<SerialPort>(const SerialSettings&, std::string&)>;
    // Told each sample as it completes; false ends the search there.
    using SampleSink = std::function<bool(const LineSample&)>;

    struct Outcome {
        std::vector<LineSample> samples;
        // The sample whose setting to use.
        std::optional<std::size_t> chosen;
        // Why the port would not open at the first setting; the search ended there.
        std::string openError;

        const LineSample* found() const { return chosen ? &samples[*chosen] : nullptr; }
    };

    static constexpr std::size_t kMaxKeptBytes = 65536;
    static constexpr int kDefaultListenMs = 3000;

    LineProbe(Opener opener, ParserCandidates candidates, const MonotonicClock& clock,
              int listenMs);

    Outcome run(const std::string& portName, const std::atomic<bool>& stop,
                const SampleSink& onSample) const;

  private:
    LineSample listen(const SerialSettings& line, const std::atomic<bool>& stop) const;

    Opener opener_;
    LineSearch search_;
    const MonotonicClock& clock_;
    int listenMs_;
};

}  // namespace vesk
