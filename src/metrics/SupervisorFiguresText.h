#pragma once

#include <string>

#include "metrics/SupervisorFigures.h"

namespace vesk {

// The figures in the Prometheus text format (0.0.4), every family with its HELP and TYPE, for
// the textfile collector of node_exporter or windows_exporter.
std::string renderSupervisorFigures(const SupervisorFigures& figures, const std::string& version);

}  // namespace vesk
