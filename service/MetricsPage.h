#pragma once

#include <string>

#include "ReadingStore.h"
#include "ServiceStatistics.h"

namespace vesk {

// The Prometheus text exposition (format 0.0.4) of the service: the indicator's state and
// weight as "/getdata" answers them now, and the counters since the process started.
std::string renderMetricsPage(const WeightReply& reply, const StatisticsSnapshot& statistics);

}  // namespace vesk
