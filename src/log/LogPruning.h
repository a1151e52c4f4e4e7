#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"

namespace vesk {

// How long the weight and tick-trace logs are kept when the station says nothing else.
inline constexpr int kDefaultLogKeepDays = 366;

// Removes the weight and tick-trace files of every day folder below debugFolder
// (YYYY-MM/DD/...) dated more than keepDays days before today, and the day folder itself when
// nothing else is left in it; keepDays 0 keeps everything. Only what is provably one of those
// files is removed: other programs' files, files under names that do not match their folder's
// date, and anything reached through a symbolic link stay. Returns one line per removal or
// failed removal, for the activity log.
std::vector<std::string> pruneOldDayLogs(const std::string& debugFolder, const LocalTime& today,
                                         int keepDays);

}  // namespace vesk
