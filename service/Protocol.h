#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FrameParser.h"
#include "FramePattern.h"

namespace vesk {

enum class Protocol { Auto, Stx, Equals, EqualsForward, StatusWord, AsciiLine, Pattern, Simulator };

// The settings' names: "auto", "stx", "equals", "equals-forward", "status-word",
// "ascii-line", "pattern", "simulator" (letter case ignored).
std::optional<Protocol> protocolFromName(std::string_view name);
std::string protocolName(Protocol protocol);

// A fresh parser for a serial protocol (not the simulator). Protocol::Pattern reads with
// `pattern`, and without one there is no parser (nullptr).
std::unique_ptr<FrameParser> makeFrameParser(Protocol protocol,
                                             std::shared_ptr<const FramePattern> pattern = {});

}  // namespace vesk
