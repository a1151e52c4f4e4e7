/*
 * Tests the metrics text that renderSupervisorFigures builds from a SupervisorFigures and a
 * version string, in the Prometheus text format of HELP and TYPE lines followed by samples. The
 * first test pins the whole output for fresh figures. The second applies a few recorded events to
 * fresh figures and checks that the expected sample lines appear somewhere in the output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "metrics/SupervisorFigures.h"
#include "metrics/SupervisorFiguresText.h"

namespace vesk::test {
namespace {

// Splits on newlines. getline drops the '\n', so the expected lines are written without one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An exact whole-line match anywhere in the output, so the checks do not depend on the order of
// the lines.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& each : lines) {
        if (each == line)
            return true;
    }
    return false;
}

TEST(SupervisorFiguresTextTest, AFreshSupervisorShowsEveryFamilyAtZero) {
    // Families with fixed labels show zero samples. The companion families show only their HELP
    // and TYPE lines, because no companion has been noted yet. The version string becomes the
    // build_info label.
    const std::string expected =
        "# HELP vesk_supervisor_up The supervisor is running.\n"
        "# TYPE vesk_supervisor_up gauge\n"
        "vesk_supervisor_up 1\n"
        "# HELP vesk_supervisor_last_tick_timestamp_seconds Unix time of the watchdog tick that "
        "wrote this file.\n"
        "# TYPE vesk_supervisor_last_tick_timestamp_seconds gauge\n"
        "vesk_supervisor_last_tick_timestamp_seconds 0\n"
        "# HELP vesk_supervisor_build_info The supervisor's version; always 1.\n"
        "# TYPE vesk_supervisor_build_info gauge\n"
        "vesk_supervisor_build_info{version=\"1.1.7\"} 1\n"
        "# HELP vesk_supervisor_service_running veskComm.exe was seen running at the last "
        "watchdog tick.\n"
        "# TYPE vesk_supervisor_service_running gauge\n"
        "vesk_supervisor_service_running 0\n"
        "# HELP vesk_supervisor_service_restarts_total Starts of veskComm.exe by the supervisor, "
        "by cause.\n"
        "# TYPE vesk_supervisor_service_restarts_total counter\n"
        "vesk_supervisor_service_restarts_total{cause=\"watchdog\"} 0\n"
        "vesk_supervisor_service_restarts_total{cause=\"failed_reads\"} 0\n"
        "vesk_supervisor_service_restarts_total{cause=\"manual\"} 0\n"
        "# HELP vesk_supervisor_weight_reads_total Weight reads, by result.\n"
        "# TYPE vesk_supervisor_weight_reads_total counter\n"
        "vesk_supervisor_weight_reads_total{result=\"good\"} 0\n"
        "vesk_supervisor_weight_reads_total{result=\"failed\"} 0\n"
        "# HELP vesk_supervisor_last_good_read_timestamp_seconds Unix time of the last good "
        "weight read (0 before the first).\n"
        "# TYPE vesk_supervisor_last_good_read_timestamp_seconds gauge\n"
        "vesk_supervisor_last_good_read_timestamp_seconds 0\n"
        "# HELP vesk_supervisor_companion_enabled The companion program is switched on in "
        "AutoRunConfig.ini.\n"
        "# TYPE vesk_supervisor_companion_enabled gauge\n"
        "# HELP vesk_supervisor_companion_running The companion program was running after the "
        "last companion pass.\n"
        "# TYPE vesk_supervisor_companion_running gauge\n"
        "# HELP vesk_supervisor_companion_launches_total Launches of the companion program by "
        "the supervisor.\n"
        "# TYPE vesk_supervisor_companion_launches_total counter\n";
    EXPECT_EQ(renderSupervisorFigures(SupervisorFigures{}, "1.1.7"), expected);
}

TEST(SupervisorFiguresTextTest, CountsShowAsTheirSamples) {
    // Each row's event function runs on its own fresh figures, and only the listed lines are
    // checked.
    const struct {
        const char* name;
        std::function<void(SupervisorFigures&)> happen;
        std::vector<std::string> lines;
    } rows[] = {
        {"restarts by cause",
         [](SupervisorFigures& f) {
             // Two watchdog restarts and one manual restart give the counts 2, 0 and 1.
             f.countRestart(RestartCause::Watchdog);
             f.countRestart(RestartCause::Watchdog);
             f.countRestart(RestartCause::Manual);
         },
         {"vesk_supervisor_service_restarts_total{cause=\"watchdog\"} 2",
          "vesk_supervisor_service_restarts_total{cause=\"failed_reads\"} 0",
          "vesk_supervisor_service_restarts_total{cause=\"manual\"} 1"}},
        {"ten failed reads",
         [](SupervisorFigures& f) { f.countRestart(RestartCause::FailedReads); },
         {"vesk_supervisor_service_restarts_total{cause=\"failed_reads\"} 1"}},
        {"a failed read keeps the last good time",
         [](SupervisorFigures& f) {
             f.countWeightRead(true, 1726301100);
             f.countWeightRead(true, 1726301103);
             // The failed third read counts as failed, and the last good time stays at the second
             // read's 1726301103.
             f.countWeightRead(false, 1726301106);
         },
         {"vesk_supervisor_weight_reads_total{result=\"good\"} 2",
          "vesk_supervisor_weight_reads_total{result=\"failed\"} 1",
          "vesk_supervisor_last_good_read_timestamp_seconds 1726301103"}},
        {"the tick",
         [](SupervisorFigures& f) { f.noteTick(1726301130, true); },
         {"vesk_supervisor_last_tick_timestamp_seconds 1726301130",
          "vesk_supervisor_service_running 1"}},
        {"the service gone at the latest tick",
         [](SupervisorFigures& f) {
             f.noteTick(1726301130, true);
             // The running gauge follows only the latest tick.
             f.noteTick(1726301160, false);
         },
         {"vesk_supervisor_service_running 0"}},
        {"companions keep their launches across passes",
         [](SupervisorFigures& f) {
             // In each call the last two flags are equal. The two veskAutoWeight calls with them
             // true give 2 launches, and its latest call leaves running at 1.
             f.noteCompanion("veskAutoWeight", true, true, true);
             f.noteCompanion("nginx", false, false, false);
             f.noteCompanion("veskAutoWeight", true, false, false);
             f.noteCompanion("veskAutoWeight", true, true, true);
         },
         {"vesk_supervisor_companion_enabled{companion=\"veskAutoWeight\"} 1",
          "vesk_supervisor_companion_enabled{companion=\"nginx\"} 0",
          "vesk_supervisor_companion_running{companion=\"veskAutoWeight\"} 1",
          "vesk_supervisor_companion_running{companion=\"nginx\"} 0",
          "vesk_supervisor_companion_launches_total{companion=\"veskAutoWeight\"} 2",
          "vesk_supervisor_companion_launches_total{companion=\"nginx\"} 0"}},
        {"a label value is escaped",
         [](SupervisorFigures& f) { f.noteCompanion("a\"b\\c\nd", true, false, false); },
         {"vesk_supervisor_companion_enabled{companion=\"a\\\"b\\\\c\\nd\"} 1"}},
    };
    for (const auto& row : rows) {
        // Names the row in any failure reported inside the loop.
        SCOPED_TRACE(row.name);
        SupervisorFigures figures;
        row.happen(figures);
        const auto lines = linesOf(renderSupervisorFigures(figures, "1.1.7"));
        for (const std::string& line : row.lines)
            EXPECT_TRUE(holds(lines, line)) << line;
    }
}

}  // namespace
}  // namespace vesk::test
