/*
 * Judges the bytes heard at one line setting and picks among settings. judge runs every candidate
 * parser over the bytes to count frames, then runs a separate auto-detection parser over the same
 * bytes to name the protocol that proved itself. choose compares the resulting verdicts in the
 * order commonSettings lists the settings.
 */
#include "LineSearch.h"

#include <array>

#include "AutoDetectParser.h"
#include "FramePattern.h"
#include "Protocol.h"
#include "ServiceSettings.h"

namespace vesk {
namespace {

// Any frame that is not Bad counts as valid, and a Bad frame resets the run; frames V V B V V V
// give 5 valid, 1 bad and a longest run of 3.
ProtocolReading readWith(FrameParser& parser, std::string_view bytes) {
    ProtocolReading reading;
    reading.protocol = parser.name();
    int run = 0;
    for (auto& frame : parser.feed(bytes)) {
        if (frame.kind == ParsedFrame::Kind::Bad) {
            ++reading.badFrames;
            run = 0;
            continue;
        }
        ++reading.validFrames;
        reading.longestValidRun = std::max(reading.longestValidRun, ++run);
        reading.lastValid = std::move(frame);
    }
    return reading;
}

// The site's own protocol joins the candidates here once the settings can name one.
ParserCandidates everyCandidate(const ServiceSettings& /*settings*/) {
    return makeDetectionCandidates;
}

}  // namespace

// Returns the reading whose protocol name equals the detected one; nullptr when nothing was
// detected or no candidate bears that name.
const ProtocolReading* LineVerdict::detectedReading() const {
    for (const auto& reading : readings) {
        if (!detected.empty() && reading.protocol == detected) {
            return &reading;
        }
    }
    return nullptr;
}

bool LineVerdict::clean() const {
    const auto* reading = detectedReading();
    return reading != nullptr && reading->badFrames == 0;
}

ParserCandidates searchCandidates(const ServiceSettings& settings) {
    const Protocol protocol = settings.protocol;
    if (protocol == Protocol::Auto || protocol == Protocol::Simulator) {
        return everyCandidate(settings);
    }
    // A pattern that does not compile reads nothing; whoever runs the search says why.
    std::shared_ptr<const FramePattern> pattern;
    if (protocol == Protocol::Pattern) {
        pattern = FramePattern::compile(settings.pattern).pattern;
    }
    // The pattern is compiled once and shared by every parser the factory makes; a null parser
    // leaves the list empty, so nothing reads.
    return [protocol, pattern] {
        std::vector<std::unique_ptr<FrameParser>> only;
        if (auto parser = makeFrameParser(protocol, pattern)) {
            only.push_back(std::move(parser));
        }
        return only;
    };
}

std::vector<const ProtocolReading*> LineVerdict::readAlike() const {
    std::vector<const ProtocolReading*> alike;
    for (const auto& reading : readings) {
        if (detected.empty() && reading.longestValidRun >= 2 && reading.badFrames == 0) {
            alike.push_back(&reading);
        }
    }
    // One protocol reading the stream alone is no tie, so fewer than two give an empty list.
    return alike.size() > 1 ? alike : std::vector<const ProtocolReading*>{};
}

LineSearch::LineSearch(ParserCandidates candidates) : candidates_(std::move(candidates)) {}

std::vector<SerialSettings> LineSearch::commonSettings(const std::string& portName) {
    // Ten settings in all, slowest first, each speed trying 8N1 before 7E1.
    static constexpr std::array<int, 5> kBaudRates{1200, 2400, 4800, 9600, 19200};
    std::vector<SerialSettings> settings;
    for (const int baudRate : kBaudRates) {
        settings.push_back({portName, baudRate, 8, Parity::None, 1});
        settings.push_back({portName, baudRate, 7, Parity::Even, 1});
    }
    return settings;
}

LineVerdict LineSearch::judge(std::string_view bytes) const {
    LineVerdict verdict;
    // Each call of candidates_ makes fresh parsers, so the detector below starts without state
    // left by the counting pass.
    for (auto& parser : candidates_()) {
        verdict.readings.push_back(readWith(*parser, bytes));
    }
    AutoDetectParser detector(candidates_());
    detector.feed(bytes);
    if (detector.detected() != nullptr) {
        verdict.detected = detector.detected()->name();
    }
    return verdict;
}

// Example: settings 2 and 3 detect with 40 valid/3 bad and 55 valid/1 bad, and setting 4 is clean,
// so 4 is returned at once; without 4, 3 wins, and at 40 against 40 the strict > keeps 2.
std::optional<std::size_t> LineSearch::choose(const std::vector<LineVerdict>& verdicts) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const auto* reading = verdicts[i].detectedReading();
        if (reading == nullptr) {
            continue;
        }
        if (verdicts[i].clean()) {
            return i;
        }
        if (!best || reading->validFrames > verdicts[*best].detectedReading()->validFrames) {
            best = i;
        }
    }
    return best;
}

}  // namespace vesk
