/*
 * Builds the metrics text family by family through PromText, declaring each family before its
 * samples. The gauges come from the reply /getdata would give now, and the counters come from one
 * statistics snapshot, so all counters on a page are read at the same moment.
 */
#include "MetricsPage.h"

#include "app/StationVersion.h"
#include "metrics/PromText.h"

namespace vesk {
std::string renderMetricsPage(const WeightReply& reply, const StatisticsSnapshot& statistics) {
    PromText out;
    out.family("vesk_indicator_code", "gauge",
               "The code /getdata answers now (0: a reading is served).");
    // Written even without a reading, so this series never goes absent.
    out.sample("vesk_indicator_code", reply.code);
    // Without a reading there is no weight: an absent series, not a zero that reads as an
    // empty scale.
    if (reply.code == ReadingStore::kReading) {
        out.family("vesk_weight_kg", "gauge", "The weight /getdata serves, in kg.");
        out.sample("vesk_weight_kg", reply.value);
        out.family("vesk_weight_stable", "gauge",
                   "1 while the served weight is stable, 0 in motion.");
        out.sample("vesk_weight_stable", reply.stable ? "1" : "0");
    }
    out.family("vesk_indicator_frames_total", "counter", "Frames read from the indicator.");
    // One family with two series told apart by the result label, so a query can sum them or split
    // them.
    out.sample("vesk_indicator_frames_total", statistics.goodFrames, {{"result", "good"}});
    out.sample("vesk_indicator_frames_total", statistics.badFrames, {{"result", "bad"}});
    out.family("vesk_indicator_received_bytes_total", "counter",
               "Bytes received from the indicator.");
    out.sample("vesk_indicator_received_bytes_total", statistics.receivedBytes);
    out.family("vesk_indicator_port_reopens_total", "counter",
               "Opens of the indicator's port after it was lost or could not be opened.");
    out.sample("vesk_indicator_port_reopens_total", statistics.portReopens);
    out.family("vesk_http_requests_total", "counter",
               "HTTP requests answered, by path and status.");
    // One series per path and status pair in the snapshot; the number becomes a text label, so 404
    // gives status "404".
    for (const auto& count : statistics.httpRequests) {
        const std::string status = std::to_string(count.status);
        out.sample("vesk_http_requests_total", count.count,
                   {{"path", count.path}, {"status", status}});
    }
    out.family("vesk_service_start_time_seconds", "gauge",
               "Start time of the process since the Unix epoch, in seconds.");
    out.sample("vesk_service_start_time_seconds", statistics.startTimeSeconds);
    // The value is fixed at 1, so the series only carries the build's version label.
    out.family("vesk_service_build_info", "gauge", "Always 1; the version is in the label.");
    out.sample("vesk_service_build_info", 1, {{"version", VESK_STATION_VERSION}});
    return out.text();
}

}  // namespace vesk
