#pragma once

#include <cstdint>

namespace vesk {

// The weight panel's font colours as Windows colour values (0x00BBGGRR): black for a plain
// reading, lime for a steady one, red for an unstable one or a failed read.
constexpr std::uint32_t clBlack = 0;
constexpr std::uint32_t clLime = 65280;
constexpr std::uint32_t clRed = 255;

}  // namespace vesk
