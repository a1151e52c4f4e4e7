#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FrameParser.h"
#include "SerialSettings.h"

namespace vesk {

struct ServiceSettings;

// What one protocol made of the bytes heard at one line setting.
struct ProtocolReading {
    std::string protocol;
    int validFrames = 0;
    int badFrames = 0;
    int longestValidRun = 0;
    std::optional<ParsedFrame> lastValid;
};

// What the bytes heard at one line setting read as.
struct LineVerdict {
    // One per candidate protocol, in the candidates' order.
    std::vector<ProtocolReading> readings;
    // The protocol that proved itself the way auto-detection decides; empty when none did.
    std::string detected;

    const ProtocolReading* detectedReading() const;
    // A protocol proved itself and not one of its frames was bad.
    bool clean() const;
    // When no protocol proved itself because several read the stream alike (two valid frames
    // in a row, none bad), those; otherwise none.
    std::vector<const ProtocolReading*> readAlike() const;
};

// Fresh parsers for every protocol a search tries.
using ParserCandidates = std::function<std::vector<std::unique_ptr<FrameParser>>()>;

// The protocols a search tries: the one the settings name, or with Protocol=auto every one
// auto-detection tries and the site's own protocol where the settings define one.
ParserCandidates searchCandidates(const ServiceSettings& settings);

// Decides, from the bytes heard at each common line setting, at which one the indicator reads.
// The wrong speed or framing turns frames into noise that no protocol reads twice in a row, so
// the first setting at which a protocol proves itself without a single bad frame is taken. A
// port that ignores line settings (a pseudo-terminal, some converters) reads alike at all of
// them, and then the first of them wins, which keeps the answer the same run after run.
class LineSearch {
  public:
    explicit LineSearch(ParserCandidates candidates);

    // The settings tried, in order: 1200 to 19200 baud, each as 8N1 and then as 7E1.
    static std::vector<SerialSettings> commonSettings(const std::string& portName);

    LineVerdict judge(std::string_view bytes) const;

    // Of verdicts in search order, the one whose setting to use: the first clean one; without
    // one, the one whose detected protocol read the most valid frames (the first on a tie);
    // nullopt when no protocol proved itself anywhere.
    static std::optional<std::size_t> choose(const std::vector<LineVerdict>& verdicts);

  private:
    ParserCandidates candidates_;
};

}  // namespace vesk
