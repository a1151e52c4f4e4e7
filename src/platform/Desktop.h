#pragma once

#include <string>

namespace vesk {

// The folder whose programs the desktop starts at log-on, where the operator drops shortcuts
// by hand: on Windows the Startup folder shared by every user, elsewhere the logged-on user's
// autostart folder, created when missing.
std::string allUsersStartupFolder();

}  // namespace vesk
