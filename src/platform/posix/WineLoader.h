#pragma once

#include <string>
#include <string_view>

namespace vesk::posix {

// True for a file that begins as a Windows program does; such a file runs through Wine.
bool isWindowsProgram(const std::string& path);

// The Wine loader, found in wineFolders, that runs the Windows program in the process it
// starts; empty when no Wine is installed there.
std::string wineLoaderFor(const std::string& program, std::string_view wineFolders);

}  // namespace vesk::posix
