#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vesk::fuzz {

// A broken rule is a finding: say which, show the text involved, and abort so that libFuzzer
// keeps the input.
inline void require(bool holds, const char* rule, std::string_view detail = {}) {
    if (holds)
        return;
    std::fprintf(stderr, "broken rule: %s\n%.*s\n", rule, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

}  // namespace vesk::fuzz
