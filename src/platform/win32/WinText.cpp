#include "platform/Text.h"
#include "platform/win32/WideText.h"

namespace vesk {

namespace {

// No best fit: a character the code page lacks must not turn silently into a look-alike.
DWORD conversionFlags() {
    return GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
}

// The narrow form of some UTF-16 text; `lossy` tells whether a character had none.
std::string toAnsi(std::wstring_view wide, bool& lossy) {
    const int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultFlag = GetACP() == CP_UTF8 ? nullptr : &usedDefault;
    const int length = WideCharToMultiByte(CP_ACP, conversionFlags(), wide.data(), size, nullptr, 0,
                                           nullptr, usedDefaultFlag);
    lossy = usedDefault != FALSE || length <= 0;
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, conversionFlags(), wide.data(), size, narrow.data(), length,
                        nullptr, nullptr);
    return narrow;
}

// The character the system puts for one the code page lacks ('?' for GBK).
std::string defaultCharacter() {
    CPINFO info{};
    if (!GetCPInfo(CP_ACP, &info) || info.DefaultChar[0] == 0)
        return "?";
    return info.DefaultChar[1] == 0
               ? std::string(1, static_cast<char>(info.DefaultChar[0]))
               : std::string(reinterpret_cast<const char*>(info.DefaultChar), 2);
}

// One character at a time (a surrogate pair is one character), so that each one the code page
// lacks becomes one default character and the rest keeps its own bytes.
std::string toAnsiByCharacter(std::wstring_view wide) {
    const std::string fallback = defaultCharacter();
    std::string narrow;
    for (std::size_t at = 0; at < wide.size();) {
        const bool pair =
            IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() && IS_LOW_SURROGATE(wide[at + 1]);
        const std::size_t width = pair ? 2 : 1;
        bool lossy = false;
        const std::string one = toAnsi(wide.substr(at, width), lossy);
        narrow += lossy ? fallback : one;
        at += width;
    }
    return narrow;
}

}  // namespace

// The narrow code page is the system's ANSI code page (936, GBK, on Chinese Windows): the
// station's other programs read and write their files and logs in it.
std::string utf8ToNarrow(std::string_view utf8) {
    if (utf8.empty() || !isValidUtf8(utf8))
        return {};
    const std::wstring wide = win32::toWide(utf8);
    bool lossy = false;
    std::string narrow = toAnsi(wide, lossy);
    return lossy ? toAnsiByCharacter(wide) : narrow;
}

std::string narrowToUtf8(std::string_view narrow) {
    if (narrow.empty())
        return {};
    const int size = static_cast<int>(narrow.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, wide.data(), length);
    return win32::fromWide(wide);
}

// GBK and the other East Asian ANSI code pages hold a character in one byte or in two, the
// first of which the system names a lead byte.
std::size_t narrowPrefixLength(std::string_view narrow, std::size_t limit) {
    if (narrow.size() <= limit)
        return narrow.size();
    std::size_t length = 0;
    while (length < limit) {
        const auto byte = static_cast<BYTE>(narrow[length]);
        const std::size_t width = IsDBCSLeadByteEx(CP_ACP, byte) ? 2 : 1;
        if (length + width > limit)
            break;
        length += width;
    }
    return length;
}

}  // namespace vesk
