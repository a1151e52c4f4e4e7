#include "platform/Text.h"

namespace vesk {

// The narrow code page is UTF-8 here, so conversion is only the validity check.
std::string utf8ToNarrow(std::string_view utf8) {
    return isValidUtf8(utf8) ? std::string(utf8) : std::string();
}

std::string narrowToUtf8(std::string_view narrow) {
    return std::string(narrow);
}

std::size_t narrowPrefixLength(std::string_view narrow, std::size_t limit) {
    if (narrow.size() <= limit)
        return narrow.size();
    if (!isValidUtf8(narrow))
        return limit;  // not text of this code page: no character bounds to keep
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(narrow[cut]) & 0xC0u) == 0x80u)
        --cut;
    return cut;
}

}  // namespace vesk
