#include "metrics/SupervisorFiguresText.h"

#include <cstdint>
#include <string_view>

namespace vesk {
namespace {

class PromText {
  public:
    void family(std::string_view name, std::string_view type, std::string_view help) {
        text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
        text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    }
    void sample(std::string_view name, std::int64_t value) { line(name, {}, value); }
    void sample(std::string_view name, std::string_view label, std::string_view labelValue,
                std::int64_t value) {
        std::string labels(label);
        labels.append("=\"").append(escaped(labelValue)).append("\"");
        line(name, labels, value);
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;

    void line(std::string_view name, std::string_view labels, std::int64_t value) {
        text_.append(name);
        if (!labels.empty())
            text_.append("{").append(labels).append("}");
        text_.append(" ").append(std::to_string(value)).append("\n");
    }
    static std::string escaped(std::string_view value) {
        std::string out;
        for (char c : value) {
            if (c == '\\' || c == '"')
                out.push_back('\\');
            if (c == '\n')
                out.append("\\n");
            else
                out.push_back(c);
        }
        return out;
    }
};

std::int64_t count(std::uint64_t value) {
    return static_cast<std::int64_t>(value);
}

void renderService(PromText& out, const SupervisorFigures& figures) {
    out.family("vesk_supervisor_service_running", "gauge",
               "veskComm.exe was seen running at the last watchdog tick.");
    out.sample("vesk_supervisor_service_running", figures.serviceRunning() ? 1 : 0);
    out.family("vesk_supervisor_service_restarts_total", "counter",
               "Starts of veskComm.exe by the supervisor, by cause.");
    const std::pair<const char*, RestartCause> causes[] = {
        {"watchdog", RestartCause::Watchdog},
        {"failed_reads", RestartCause::FailedReads},
        {"manual", RestartCause::Manual}};
    for (const auto& [label, cause] : causes)
        out.sample("vesk_supervisor_service_restarts_total", "cause", label,
                   count(figures.restarts(cause)));
}

void renderReads(PromText& out, const SupervisorFigures& figures) {
    out.family("vesk_supervisor_weight_reads_total", "counter", "Weight reads, by result.");
    out.sample("vesk_supervisor_weight_reads_total", "result", "good", count(figures.goodReads()));
    out.sample("vesk_supervisor_weight_reads_total", "result", "failed",
               count(figures.failedReads()));
    out.family("vesk_supervisor_last_good_read_timestamp_seconds", "gauge",
               "Unix time of the last good weight read (0 before the first).");
    out.sample("vesk_supervisor_last_good_read_timestamp_seconds", figures.lastGoodReadTime());
}

void renderCompanions(PromText& out, const SupervisorFigures& figures) {
    const auto each = [&](const char* name, const char* type, const char* help, auto value) {
        out.family(name, type, help);
        for (const CompanionFigures& companion : figures.companions())
            out.sample(name, "companion", companion.name, value(companion));
    };
    each("vesk_supervisor_companion_enabled", "gauge",
         "The companion program is switched on in AutoRunConfig.ini.",
         [](const CompanionFigures& c) -> std::int64_t { return c.enabled ? 1 : 0; });
    each("vesk_supervisor_companion_running", "gauge",
         "The companion program was running after the last companion pass.",
         [](const CompanionFigures& c) -> std::int64_t { return c.running ? 1 : 0; });
    each("vesk_supervisor_companion_launches_total", "counter",
         "Launches of the companion program by the supervisor.",
         [](const CompanionFigures& c) { return count(c.launches); });
}

}  // namespace

std::string renderSupervisorFigures(const SupervisorFigures& figures, const std::string& version) {
    PromText out;
    out.family("vesk_supervisor_up", "gauge", "The supervisor is running.");
    out.sample("vesk_supervisor_up", 1);
    out.family("vesk_supervisor_last_tick_timestamp_seconds", "gauge",
               "Unix time of the watchdog tick that wrote this file.");
    out.sample("vesk_supervisor_last_tick_timestamp_seconds", figures.lastTickTime());
    out.family("vesk_supervisor_build_info", "gauge", "The supervisor's version; always 1.");
    out.sample("vesk_supervisor_build_info", "version", version, 1);
    renderService(out, figures);
    renderReads(out, figures);
    renderCompanions(out, figures);
    return out.text();
}

}  // namespace vesk
