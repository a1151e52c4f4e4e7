#include "MetricsPage.h"

#include "app/StationVersion.h"

namespace vesk {
namespace {

class Exposition {
  public:
    void family(const char* name, const char* type, const char* help) {
        text_ += "# HELP ";
        text_ += name;
        text_ += ' ';
        text_ += help;
        text_ += "\n# TYPE ";
        text_ += name;
        text_ += ' ';
        text_ += type;
        text_ += '\n';
    }
    // `labels` is empty or the part inside the braces, already quoted.
    void sample(const char* name, const std::string& labels, const std::string& value) {
        text_ += name;
        if (!labels.empty()) {
            text_ += '{' + labels + '}';
        }
        text_ += ' ' + value + '\n';
    }
    std::string take() { return std::move(text_); }

  private:
    std::string text_;
};

}  // namespace

std::string renderMetricsPage(const WeightReply& reply, const StatisticsSnapshot& statistics) {
    Exposition out;
    out.family("vesk_indicator_code", "gauge",
               "The code /getdata answers now (0: a reading is served).");
    out.sample("vesk_indicator_code", "", std::to_string(reply.code));
    // Without a reading there is no weight: an absent series, not a zero that reads as an
    // empty scale.
    if (reply.code == ReadingStore::kReading) {
        out.family("vesk_weight_kg", "gauge", "The weight /getdata serves, in kg.");
        out.sample("vesk_weight_kg", "", reply.value);
        out.family("vesk_weight_stable", "gauge",
                   "1 while the served weight is stable, 0 in motion.");
        out.sample("vesk_weight_stable", "", reply.stable ? "1" : "0");
    }
    out.family("vesk_indicator_frames_total", "counter", "Frames read from the indicator.");
    out.sample("vesk_indicator_frames_total", R"(result="good")",
               std::to_string(statistics.goodFrames));
    out.sample("vesk_indicator_frames_total", R"(result="bad")",
               std::to_string(statistics.badFrames));
    out.family("vesk_indicator_received_bytes_total", "counter",
               "Bytes received from the indicator.");
    out.sample("vesk_indicator_received_bytes_total", "", std::to_string(statistics.receivedBytes));
    out.family("vesk_indicator_port_reopens_total", "counter",
               "Opens of the indicator's port after it was lost or could not be opened.");
    out.sample("vesk_indicator_port_reopens_total", "", std::to_string(statistics.portReopens));
    out.family("vesk_http_requests_total", "counter",
               "HTTP requests answered, by path and status.");
    for (const auto& count : statistics.httpRequests) {
        out.sample("vesk_http_requests_total",
                   "path=\"" + count.path + "\",status=\"" + std::to_string(count.status) + '"',
                   std::to_string(count.count));
    }
    out.family("vesk_service_start_time_seconds", "gauge",
               "Start time of the process since the Unix epoch, in seconds.");
    out.sample("vesk_service_start_time_seconds", "", std::to_string(statistics.startTimeSeconds));
    out.family("vesk_service_build_info", "gauge", "Always 1; the version is in the label.");
    out.sample("vesk_service_build_info", R"(version=")" VESK_STATION_VERSION R"(")", "1");
    return out.take();
}

}  // namespace vesk
