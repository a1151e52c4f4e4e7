#include "platform/Text.h"
#include "platform/win32/WideText.h"

namespace vesk {

// The narrow code page is the system's ANSI code page (936, GBK, on Chinese Windows): the
// station's other programs read and write their files and logs in it.
std::string utf8ToNarrow(std::string_view utf8) {
    if (utf8.empty() || !isValidUtf8(utf8))
        return {};
    const std::wstring wide = win32::toWide(utf8);
    const int size = static_cast<int>(wide.size());
    // No best fit: a character the code page lacks must not turn silently into a look-alike.
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* lossyFlag = GetACP() == CP_UTF8 ? nullptr : &lossy;
    const int length =
        WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, lossyFlag);
    if (length <= 0 || lossy)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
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
