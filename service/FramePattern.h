#pragma once

#include <memory>
#include <string>
#include <string_view>

// The 8-bit library: frames are bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vesk {

// A frame layout written as a regular expression over the indicator's bytes, compiled once.
// Its named groups say where the parts of a frame are: `value` (required), `sign`,
// `decimals`, `motion`, `stable` and `overload`; a name may stand for more than one group
// (with `(?J)`), of which the one that took part in the match counts. The compiled form never
// changes, so parsers on any thread may share it.
class FramePattern {
  public:
    struct Compiled {
        std::shared_ptr<const FramePattern> pattern;
        // Why there is no pattern, in Chinese with the library's own English reason.
        std::string error;
    };

    static Compiled compile(std::string_view text);
    // The library's English text for one of its error codes.
    static std::string errorText(int errorCode);

    FramePattern(const FramePattern&) = delete;
    FramePattern& operator=(const FramePattern&) = delete;
    ~FramePattern();

    const pcre2_code* code() const { return code_; }

  private:
    explicit FramePattern(pcre2_code* code) : code_(code) {}

    pcre2_code* code_;
};

}  // namespace vesk
