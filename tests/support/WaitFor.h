#pragma once

#include <chrono>
#include <thread>

namespace vesk::test {

// How long a test waits for another program to do what it was started for.
inline constexpr std::chrono::seconds kPatience{10};

// Asks again every couple of milliseconds until the condition holds; false when patience ran out
// first.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::steady_clock::duration patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vesk::test
