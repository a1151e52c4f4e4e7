#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vesk {

// The service keeps its text in UTF-8 and converts only where it calls the system.
std::wstring utf8ToWide(std::string_view utf8);
std::string wideToUtf8(std::wstring_view wide);

// The system's own description of an error code, in the system's language, as UTF-8 without
// the trailing line break; the bare code when the system has no text for it.
std::string systemErrorText(DWORD code);

}  // namespace vesk
