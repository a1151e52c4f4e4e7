#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "LineProbe.h"

namespace vesk {

// How many of the bytes heard at one setting the report shows.
constexpr std::size_t kShownBytes = 64;

// The first `limit` bytes as upper-case hex pairs separated by blanks.
std::string hexBytes(std::string_view bytes, std::size_t limit);
// The first `limit` bytes as text: printable ASCII as it is, every other byte a dot.
std::string printableBytes(std::string_view bytes, std::size_t limit);

// The report's lines for one line setting: the bytes heard, what each protocol read of them
// and which protocol proved itself.
std::string describeSample(const LineSample& sample);

// What to do where the port reads at a setting but several protocols read it alike.
std::string describeUndecided(const LineSample& sample);

// The [Serial] section that makes the service use what was found.
std::string serialSectionText(const SerialSettings& line, const std::string& protocol);

}  // namespace vesk
