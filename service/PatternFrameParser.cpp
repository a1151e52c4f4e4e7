/*
 * Matches a compiled FramePattern anchored at the start of the buffered bytes and turns a match's
 * named groups into a frame. The constructor resolves each group name to its numbers once. scanAt
 * runs the match under step, depth and heap limits and decides between a frame, waiting for more
 * bytes and no frame. frameFromMatch then reads overload, value, decimals, sign and motion through
 * group().
 */
#include "PatternFrameParser.h"

namespace vesk {
namespace {

constexpr std::array<const char*, 6> kGroupNames{"value",  "sign",   "decimals",
                                                 "motion", "stable", "overload"};

// A stream has no line or subject boundaries, so `^` and `$` never match at the ends of the
// bytes at hand; a match that reaches their end waits for more bytes.
constexpr std::uint32_t kMatchOptions =
    PCRE2_ANCHORED | PCRE2_PARTIAL_HARD | PCRE2_NOTEMPTY | PCRE2_NOTBOL | PCRE2_NOTEOL;

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Each entry in the PCRE2 name table starts with the group number in two bytes, high byte first; a
// name the pattern lacks gives a negative size and no numbers.
std::vector<std::uint32_t> groupNumbersOf(const pcre2_code* code, const char* name) {
    PCRE2_SPTR first = nullptr;
    PCRE2_SPTR last = nullptr;
    const int entrySize =
        pcre2_substring_nametable_scan(code, reinterpret_cast<PCRE2_SPTR>(name), &first, &last);
    std::vector<std::uint32_t> numbers;
    for (PCRE2_SPTR entry = first; entrySize > 0 && entry <= last; entry += entrySize) {
        numbers.push_back(static_cast<std::uint32_t>(entry[0] << 8 | entry[1]));
    }
    return numbers;
}

// The weight's digits with at most one decimal point, blanks around them; a sign belongs in
// the `sign` group.
std::optional<DecimalValue> parseValue(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    return DecimalValue::parse(text);
}

// A sign group that is absent or blank reads as positive; text other than "+" or "-" gives
// nullopt, and the frame is bad.
std::optional<bool> parseNegative(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty() || text == "+") {
        return false;
    }
    if (text == "-") {
        return true;
    }
    return std::nullopt;
}

}  // namespace

PatternFrameParser::PatternFrameParser(std::shared_ptr<const FramePattern> pattern)
    : pattern_(std::move(pattern)),
      matchData_(pcre2_match_data_create_from_pattern(pattern_->code(), nullptr)),
      matchContext_(pcre2_match_context_create(nullptr)) {
    // The limits on the context bound every match this parser runs, however the pattern
    // backtracks.
    pcre2_set_match_limit(matchContext_, kMatchLimit);
    pcre2_set_depth_limit(matchContext_, kDepthLimit);
    pcre2_set_heap_limit(matchContext_, kHeapLimitKiB);
    for (std::size_t i = 0; i < kGroupCount; ++i) {
        groupNumbers_[i] = groupNumbersOf(pattern_->code(), kGroupNames[i]);
    }
}

PatternFrameParser::~PatternFrameParser() {
    pcre2_match_context_free(matchContext_);
    pcre2_match_data_free(matchData_);
}

FrameParser::Scan PatternFrameParser::scanAt(std::string_view bytes) {
    const std::string_view subject = bytes.substr(0, kMaxFrameLength);
    const int result = pcre2_match(pattern_->code(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), 0, kMatchOptions, matchData_, matchContext_);
    if (result == PCRE2_ERROR_PARTIAL) {
        // Cut off by the frame length rather than by the bytes read so far: too long a frame.
        return subject.size() < bytes.size() ? Scan::notAFrame() : Scan::needMore();
    }
    if (result == PCRE2_ERROR_NOMATCH) {
        return Scan::notAFrame();
    }
    if (result < 0) {
        // Trying again one byte further on would cost as much again for each byte.
        return Scan::complete(bytes.size(),
                              ParsedFrame::bad("正则匹配失败: " + FramePattern::errorText(result)));
    }
    const PCRE2_SIZE end = pcre2_get_ovector_pointer(matchData_)[1];
    // An empty match takes no bytes, so it is not taken as a frame.
    if (end == 0) {
        return Scan::notAFrame();
    }
    return Scan::complete(end, frameFromMatch(subject));
}

std::optional<std::string_view> PatternFrameParser::group(Group which,
                                                          std::string_view subject) const {
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(matchData_);
    const std::uint32_t pairs = pcre2_get_ovector_count(matchData_);
    // Where a name repeats, the first of its groups that took part in the match wins; a number
    // beyond the ovector's pairs counts as unset.
    for (const std::uint32_t number : groupNumbers_[which]) {
        if (number < pairs && offsets[2 * number] != PCRE2_UNSET) {
            return subject.substr(offsets[2 * number],
                                  offsets[2 * number + 1] - offsets[2 * number]);
        }
    }
    return std::nullopt;
}

ParsedFrame PatternFrameParser::frameFromMatch(std::string_view subject) const {
    // Overload is checked first and needs no value: an overload group that took part, even one
    // matching no text, makes the frame an overload.
    if (group(kOverload, subject)) {
        return ParsedFrame::overload();
    }
    const auto valueText = group(kValue, subject);
    auto value = valueText ? parseValue(*valueText) : std::nullopt;
    if (!value) {
        return ParsedFrame::bad("value");
    }
    // The decimals group overrides the value text: "1234" with "2" keeps 1234 units at two
    // decimals, while "12.34" must then say "2", and "3" makes the frame bad.
    if (const auto decimalsText = group(kDecimals, subject)) {
        const std::string_view digit = trimBlanks(*decimalsText);
        const int decimals = digit.size() == 1 ? digit[0] - '0' : -1;
        const bool hasPoint = valueText->find('.') != std::string_view::npos;
        if (decimals < 0 || decimals > DecimalValue::kMaxDecimals ||
            (hasPoint && decimals != value->decimals)) {
            return ParsedFrame::bad("decimals");
        }
        value->decimals = decimals;
    }
    const auto negative = parseNegative(group(kSign, subject).value_or(""));
    if (!negative) {
        return ParsedFrame::bad("sign");
    }
    if (*negative) {
        value->units = -value->units;
    }
    std::optional<bool> stable;
    // Motion wins over stable when both match; with neither, stability stays unset.
    if (group(kMotion, subject)) {
        stable = false;
    } else if (group(kStable, subject)) {
        stable = true;
    }
    return ParsedFrame::weight(*value, stable);
}

}  // namespace vesk
