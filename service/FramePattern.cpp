/*
 * Compiles a frame pattern with PCRE2 and turns each failure into the message carried back in
 * Compiled. On success the FramePattern owns the compiled code, shared by whoever holds the
 * pointer, and frees it when the last holder lets go.
 */
#include "FramePattern.h"

namespace vesk {
namespace {

bool hasGroup(const pcre2_code* code, const char* name) {
    // A name given to several groups is there all the same, though not unique.
    return pcre2_substring_nametable_scan(code, reinterpret_cast<PCRE2_SPTR>(name), nullptr,
                                          nullptr) != PCRE2_ERROR_NOSUBSTRING;
}

}  // namespace

FramePattern::Compiled FramePattern::compile(std::string_view text) {
    if (text.empty()) {
        return {nullptr, "Protocol=pattern但没有设置Pattern正则表达式 (Pattern is empty)"};
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Bytes, not UTF-8: indicators send any byte, and a frame is read byte by byte.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                     &errorCode, &errorOffset, nullptr);
    if (code == nullptr) {
        return {nullptr, "Pattern正则表达式无法编译: " + errorText(errorCode) + " (offset " +
                             std::to_string(errorOffset) + ")"};
    }
    // Freed here because no FramePattern owns the code yet.
    if (!hasGroup(code, "value")) {
        pcre2_code_free(code);
        return {nullptr,
                "Pattern正则表达式缺少名为value的分组，例如(?<value>[ 0-9.]{7}) "
                "(the pattern has no group named value)"};
    }
    // The constructor is private, so make_shared cannot reach it; from here the shared pointer
    // owns the code.
    return {std::shared_ptr<const FramePattern>(new FramePattern(code)), {}};
}

std::string FramePattern::errorText(int errorCode) {
    PCRE2_UCHAR buffer[256];
    // A negative length means the code is unknown or its message did not fit the buffer; the
    // number is reported instead.
    const int length = pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    return length < 0 ? "error " + std::to_string(errorCode)
                      : std::string(reinterpret_cast<const char*>(buffer),
                                    static_cast<std::size_t>(length));
}

FramePattern::~FramePattern() {
    pcre2_code_free(code_);
}

}  // namespace vesk
