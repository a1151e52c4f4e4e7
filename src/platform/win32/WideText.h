#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vesk::win32 {

// The core's UTF-8 text as the UTF-16 the W functions take, and back. Ill-formed input is
// replaced, never dropped: these only carry names and messages to and from the system.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);

// The system's own description of an error code, without the trailing line break.
std::string systemMessage(DWORD error);

}  // namespace vesk::win32
