/*
 * Turns a snapshot of SupervisorFigures into one page in a fixed order: the up gauge, the last
 * tick time and build info, then the service, the weight reads and the companions. Each helper
 * writes a family's HELP and TYPE once, then its samples, all into the same PromText, whose text
 * is returned.
 */
#include "metrics/SupervisorFiguresText.h"

#include <cstdint>
#include <string_view>

#include "metrics/PromText.h"

namespace vesk {
namespace {

void renderService(PromText& out, const SupervisorFigures& figures) {
    out.family("vesk_supervisor_service_running", "gauge",
               "veskComm.exe was seen running at the last watchdog tick.");
    // The bool becomes 1 or 0 here because the integral sample overload refuses bool.
    out.sample("vesk_supervisor_service_running", figures.serviceRunning() ? 1 : 0);
    out.family("vesk_supervisor_service_restarts_total", "counter",
               "Starts of veskComm.exe by the supervisor, by cause.");
    // Every cause gets a sample, zero included, so each labelled series is present from the first
    // page on.
    const std::pair<const char*, RestartCause> causes[] = {
        {"watchdog", RestartCause::Watchdog},
        {"failed_reads", RestartCause::FailedReads},
        {"manual", RestartCause::Manual}};
    for (const auto& [label, cause] : causes)
        out.sample("vesk_supervisor_service_restarts_total", figures.restarts(cause),
                   {{"cause", label}});
}

void renderReads(PromText& out, const SupervisorFigures& figures) {
    out.family("vesk_supervisor_weight_reads_total", "counter", "Weight reads, by result.");
    out.sample("vesk_supervisor_weight_reads_total", figures.goodReads(), {{"result", "good"}});
    out.sample("vesk_supervisor_weight_reads_total", figures.failedReads(), {{"result", "failed"}});
    out.family("vesk_supervisor_last_good_read_timestamp_seconds", "gauge",
               "Unix time of the last good weight read (0 before the first).");
    out.sample("vesk_supervisor_last_good_read_timestamp_seconds", figures.lastGoodReadTime());
}

void renderCompanions(PromText& out, const SupervisorFigures& figures) {
    // Writes one family header, then one sample per companion labelled with its name; with no
    // companions the header stands alone.
    const auto each = [&](const char* name, const char* type, const char* help, auto value) {
        out.family(name, type, help);
        for (const CompanionFigures& companion : figures.companions())
            out.sample(name, value(companion), {{"companion", companion.name}});
    };
    // Returns std::int64_t 1 or 0 rather than the bool, which the integral overload would not
    // take.
    each("vesk_supervisor_companion_enabled", "gauge",
         "The companion program is switched on in AutoRunConfig.ini.",
         [](const CompanionFigures& c) -> std::int64_t { return c.enabled ? 1 : 0; });
    each("vesk_supervisor_companion_running", "gauge",
         "The companion program was running after the last companion pass.",
         [](const CompanionFigures& c) -> std::int64_t { return c.running ? 1 : 0; });
    // launches is already an unsigned count and goes through as it is.
    each("vesk_supervisor_companion_launches_total", "counter",
         "Launches of the companion program by the supervisor.",
         [](const CompanionFigures& c) { return c.launches; });
}

}  // namespace

std::string renderSupervisorFigures(const SupervisorFigures& figures, const std::string& version) {
    PromText out;
    out.family("vesk_supervisor_up", "gauge", "The supervisor is running.");
    out.sample("vesk_supervisor_up", 1);
    out.family("vesk_supervisor_last_tick_timestamp_seconds", "gauge",
               "Unix time of the watchdog tick that wrote this file.");
    out.sample("vesk_supervisor_last_tick_timestamp_seconds", figures.lastTickTime());
    // The value is fixed at 1; the version rides in the label and is escaped like any label value.
    out.family("vesk_supervisor_build_info", "gauge", "The supervisor's version; always 1.");
    out.sample("vesk_supervisor_build_info", 1, {{"version", version}});
    renderService(out, figures);
    renderReads(out, figures);
    renderCompanions(out, figures);
    return out.text();
}

}  // namespace vesk
