#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The core speaks UTF-8; every Windows call here takes UTF-16, so no text depends on the
// system's code page.
std::wstring widen(std::string_view utf8);
std::string narrowUtf8(std::wstring_view wide);

}  // namespace vesk
