#pragma once

#include <string>
#include <string_view>

namespace vesk::posix {

bool isExecutableFile(const std::string& path);

// The first executable file of that name in a colon-separated list of absolute folders; empty
// when there is none.
std::string findInFolders(std::string_view folders, const std::string& name);

// The same along PATH, or in the system's program folders when PATH is unset.
std::string findOnSearchPath(const std::string& name);

}  // namespace vesk::posix
