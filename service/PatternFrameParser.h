#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "FrameParser.h"
#include "FramePattern.h"

namespace vesk {

// Reads the frames that a FramePattern describes. A frame is at most kMaxFrameLength bytes;
// a match that would need more is no frame. Each match may take only so many steps, so no
// pattern, however it backtracks, can stall the reader: a match that runs out of them drops the
// buffered bytes as one bad frame.
class PatternFrameParser final : public FrameParser {
  public:
    static constexpr std::size_t kMaxFrameLength = 1024;
    static constexpr std::uint32_t kMatchLimit = 200'000;
    static constexpr std::uint32_t kDepthLimit = 5'000;
    static constexpr std::uint32_t kHeapLimitKiB = 4'096;

    explicit PatternFrameParser(std::shared_ptr<const FramePattern> pattern);
    ~PatternFrameParser() override;
    PatternFrameParser(const PatternFrameParser&) = delete;
    PatternFrameParser& operator=(const PatternFrameParser&) = delete;

    std::string name() const override { return "pattern"; }

  protected:
    Scan scanAt(std::string_view bytes) override;

  private:
    enum Group { kValue, kSign, kDecimals, kMotion, kStable, kOverload, kGroupCount };

    ParsedFrame frameFromMatch(std::string_view subject) const;
    std::optional<std::string_view> group(Group which, std::string_view subject) const;

    std::shared_ptr<const FramePattern> pattern_;
    pcre2_match_data* matchData_;
    pcre2_match_context* matchContext_;
    // The group numbers behind each name (several where `(?J)` repeats a name).
    std::array<std::vector<std::uint32_t>, kGroupCount> groupNumbers_;
};

}  // namespace vesk
