/*
 * Maps each Protocol to and from its settings name through the single table kNames, and builds the
 * frame parser a serial protocol reads with.
 */
#include "Protocol.h"

#include <array>
#include <utility>

#include "AsciiLineParser.h"
#include "AutoDetectParser.h"
#include "EqualsFrameParser.h"
#include "PatternFrameParser.h"
#include "StatusWordFrameParser.h"
#include "StxFrameParser.h"
#include "platform/Text.h"

namespace vesk {
namespace {

constexpr std::array<std::pair<Protocol, std::string_view>, 8> kNames{{
    {Protocol::Auto, "auto"},
    {Protocol::Stx, "stx"},
    {Protocol::Equals, "equals"},
    {Protocol::EqualsForward, "equals-forward"},
    {Protocol::StatusWord, "status-word"},
    {Protocol::AsciiLine, "ascii-line"},
    {Protocol::Pattern, "pattern"},
    {Protocol::Simulator, "simulator"},
}};

}  // namespace

std::optional<Protocol> protocolFromName(std::string_view name) {
    // First case-insensitive match wins; an unknown name gives nullopt, which the settings loader
    // logs before keeping its default.
    for (const auto& [protocol, text] : kNames) {
        if (equalsIgnoreAsciiCase(name, text)) {
            return protocol;
        }
    }
    return std::nullopt;
}

std::string protocolName(Protocol protocol) {
    for (const auto& [candidate, text] : kNames) {
        if (candidate == protocol) {
            return std::string(text);
        }
    }
    // Reached only for a value that has no row in the table.
    return "auto";
}

std::unique_ptr<FrameParser> makeFrameParser(Protocol protocol,
                                             std::shared_ptr<const FramePattern> pattern) {
    switch (protocol) {
        case Protocol::Stx:
            return std::make_unique<StxFrameParser>();
        case Protocol::Equals:
            return std::make_unique<EqualsFrameParser>(EqualsFrameParser::Order::Reversed);
        case Protocol::EqualsForward:
            return std::make_unique<EqualsFrameParser>(EqualsFrameParser::Order::Forward);
        case Protocol::StatusWord:
            return std::make_unique<StatusWordFrameParser>();
        case Protocol::AsciiLine:
            return std::make_unique<AsciiLineParser>();
        case Protocol::Pattern:
            // Pattern without a pattern yields nullptr, so callers must check the result before
            // using it.
            return pattern ? std::make_unique<PatternFrameParser>(std::move(pattern)) : nullptr;
        // Auto and Simulator both fall out of the switch and get the auto-detecting parser.
        case Protocol::Auto:
        case Protocol::Simulator:
            break;
    }
    return std::make_unique<AutoDetectParser>();
}

}  // namespace vesk
