/*
 * Detects the indicator's protocol by running several parsers over the same bytes and switching to
 * one once it alone reads frames validly. feed hands bytes one at a time to detectOn, which feeds
 * every candidate, updates each streak through tally, clears the streaks of silent candidates
 * through forgetSilentStreaks and tests each with provesItself. The first candidate that passes
 * becomes winner_. From then on feed passes all bytes straight to the winner, and the other
 * candidates receive no more input.
 */
#include "AutoDetectParser.h"

#include "AsciiLineParser.h"
#include "EqualsFrameParser.h"
#include "StatusWordFrameParser.h"
#include "StxFrameParser.h"

namespace vesk {

// The two byte orders of the '=' protocol compete as two separate candidates.
std::vector<std::unique_ptr<FrameParser>> makeDetectionCandidates() {
    std::vector<std::unique_ptr<FrameParser>> parsers;
    parsers.push_back(std::make_unique<StxFrameParser>());
    parsers.push_back(std::make_unique<StatusWordFrameParser>());
    parsers.push_back(std::make_unique<AsciiLineParser>());
    parsers.push_back(std::make_unique<EqualsFrameParser>(EqualsFrameParser::Order::Reversed));
    parsers.push_back(std::make_unique<EqualsFrameParser>(EqualsFrameParser::Order::Forward));
    return parsers;
}

AutoDetectParser::AutoDetectParser() : AutoDetectParser(makeDetectionCandidates()) {}

AutoDetectParser::AutoDetectParser(std::vector<std::unique_ptr<FrameParser>> candidates) {
    for (auto& parser : candidates) {
        candidates_.push_back({std::move(parser), 0, 0});
    }
}

// A byte at a time until a protocol wins: which one wins, and from which frame on frames are
// handed over, must not depend on how the port happened to cut the stream into reads.
std::vector<ParsedFrame> AutoDetectParser::feed(std::string_view bytes) {
    if (winner_ != nullptr) {
        return winner_->feed(bytes);
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Example: the winner emerges on byte 7 of a 20-byte read. feed returns that byte's frames
        // from detectOn plus whatever the winner parses from bytes 8 to 19.
        std::vector<ParsedFrame> frames = detectOn(bytes.substr(at, 1));
        if (winner_ != nullptr) {
            for (auto& frame : winner_->feed(bytes.substr(at + 1))) {
                frames.push_back(std::move(frame));
            }
            return frames;
        }
    }
    // No winner yet: every frame read so far is dropped, valid ones included.
    return {};
}

std::vector<ParsedFrame> AutoDetectParser::detectOn(std::string_view bytes) {
    std::vector<std::vector<ParsedFrame>> results;
    for (auto& candidate : candidates_) {
        results.push_back(candidate.parser->feed(bytes));
        tally(candidate, results.back());
    }
    forgetSilentStreaks(results);
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (provesItself(candidates_[i])) {
            winner_ = candidates_[i].parser.get();
            // Only the winner's frames from the deciding byte are returned; the other candidates'
            // results are discarded.
            return std::move(results[i]);
        }
    }
    return {};
}

bool AutoDetectParser::ambiguous() const {
    int reading = 0;
    for (const auto& candidate : candidates_) {
        reading += candidate.validInARow > 0 ? 1 : 0;
    }
    return winner_ == nullptr && reading > 1;
}

std::vector<std::string> AutoDetectParser::validReaders() const {
    std::vector<std::string> names;
    for (const auto& candidate : candidates_) {
        if (candidate.validInARow > 0) {
            names.push_back(candidate.parser->name());
        }
    }
    return names;
}

// A bad frame resets the streak and any other kind adds one. A read yielding good, bad, good
// leaves the streak at 1.
void AutoDetectParser::tally(Candidate& candidate, const std::vector<ParsedFrame>& frames) {
    for (const auto& frame : frames) {
        candidate.validInARow =
            frame.kind == ParsedFrame::Kind::Bad ? 0 : candidate.validInARow + 1;
    }
}

// validFrames counts the non-bad frames of all candidates for this byte. A candidate with no
// frames adds that count to its tally. With kSilentFramesToForget at 4, it loses its streak once
// the others' valid frames since its own last frame reach 4. Any frame of its own, even a bad one,
// restarts that count.
void AutoDetectParser::forgetSilentStreaks(const std::vector<std::vector<ParsedFrame>>& results) {
    int validFrames = 0;
    for (const auto& frames : results) {
        for (const auto& frame : frames) {
            validFrames += frame.kind == ParsedFrame::Kind::Bad ? 0 : 1;
        }
    }
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        Candidate& candidate = candidates_[i];
        if (!results[i].empty()) {
            candidate.othersValidSinceOwnFrame = 0;
            continue;
        }
        candidate.othersValidSinceOwnFrame += validFrames;
        if (candidate.othersValidSinceOwnFrame >= kSilentFramesToForget)
            candidate.validInARow = 0;
    }
}

// Proving itself takes at least 2 valid frames in a row while every other candidate's streak is 0.
// Two candidates that both read validly therefore block each other, which is the ambiguous case.
bool AutoDetectParser::provesItself(const Candidate& candidate) const {
    if (candidate.validInARow < kFramesToWin) {
        return false;
    }
    for (const auto& other : candidates_) {
        if (&other != &candidate && other.validInARow > 0) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk
