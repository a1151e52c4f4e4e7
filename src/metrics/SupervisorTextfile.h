#pragma once

#include <optional>
#include <string>

namespace vesk {

// The supervisor's figures as a file for the textfile collector of node_exporter or
// windows_exporter. The file is replaced whole (written beside it, then renamed over it), so
// the collector never reads half of it.
class SupervisorTextfile {
  public:
    static constexpr const char* kFileName = "veskCommStartup.prom";

    // Replaces folder/veskCommStartup.prom with the text. Returns a line for the activity log
    // when the writing starts failing and when it works again; nothing otherwise, so a folder
    // that stays unwritable is reported once, however many ticks try it.
    std::optional<std::string> write(const std::string& folder, const std::string& text);

  private:
    bool failing_ = false;
};

}  // namespace vesk
