/*
 * Keeps the indicator's port open for as long as the service runs. run loops open, readUntilLost
 * and a 2 s pause until stop. open may first search the line settings with a LineProbe, then opens
 * through opener_, and on success restarts the feed and the store. Every failure goes through
 * failOpen, which always updates the store's reply but logs only a changed error. readUntilLost
 * reads 512-byte chunks with a 200 ms time-out, hands bytes and idle ticks to the feed and checks
 * presence once a second. A loss goes through lose, which clears lastOpenError_ so the next
 * failure is logged.
 */
#include "SerialReader.h"

#include <chrono>
#include <thread>

#include "LineProbe.h"
#include "ServiceSettings.h"
#include "TcpEndpoint.h"

namespace vesk {

SerialReader::SerialReader(SerialSettings settings, IndicatorFeed& feed, ReadingStore& store,
                           ServiceStatistics& statistics, const MonotonicClock& clock, LogSink log,
                           Opener opener, ParserCandidates candidates)
    : settings_(std::move(settings)),
      feed_(feed),
      store_(store),
      statistics_(statistics),
      clock_(clock),
      log_(std::move(log)),
      opener_(std::move(opener)),
      candidates_(std::move(candidates)),
      overTcp_(namesTcpEndpoint(settings_.portName)) {}

void SerialReader::run(const std::atomic<bool>& stop) {
    while (!stop) {
        if (open(stop)) {
            readUntilLost(stop);
        }
        // The pause also follows a lost port, so a reconnect is tried every 2 s; it returns early
        // once stop is set.
        pause(stop, kReopenIntervalMs);
    }
    port_.reset();
}

bool SerialReader::open(const std::atomic<bool>& stop) {
    // A search that finds nothing skips the open for this round.
    if (settings_.searchAtOpen && !searchLine(stop)) {
        return false;
    }
    std::string error;
    // Every open but a first that works at once follows a loss or a failed try.
    const bool reopening = everTried_;
    everTried_ = true;
    // opener_ fills `error` when it returns no port.
    port_ = opener_(settings_, error);
    if (!port_) {
        failOpen(error);
        return false;
    }
    lastOpenError_.clear();
    log_(openedLine());
    everOpened_ = true;
    // Counts a reopen whenever an earlier attempt was made, so a first failed open followed by a
    // success also counts.
    if (reopening) {
        statistics_.portReopened();
    }
    // The new connection starts fresh: the store's portOpened drops earlier readings and starts
    // the wait for a first reading.
    feed_.restart();
    store_.portOpened();
    return true;
}

// The indicator may have been swapped or set to another speed while the port was away, so the
// search runs at every open; what it last found stays in force until it finds another.
bool SerialReader::searchLine(const std::atomic<bool>& stop) {
    // A search takes up to half a minute; a failure found before it stays the reply meanwhile.
    if (lastOpenError_.empty()) {
        store_.portClosed("正在自动识别串口" + settings_.portName + "的波特率");
    }
    const LineProbe probe(opener_, candidates_, clock_, LineProbe::kDefaultListenMs);
    const auto outcome = probe.run(
        settings_.portName, stop, [](const LineSample& sample) { return !sample.verdict.clean(); });
    // A stop during the search ends the open without logging any failure.
    if (stop) {
        return false;
    }
    if (!outcome.openError.empty()) {
        failOpen(outcome.openError);
        return false;
    }
    const LineSample* found = outcome.found();
    if (found == nullptr) {
        failOpen("串口" + settings_.portName +
                 "在常用波特率(1200-19200, 8N1/7E1)下均未读到有效数据");
        return false;
    }
    // Only the line fields are replaced; searchAtOpen stays set, so the next open searches again.
    settings_.baudRate = found->line.baudRate;
    statistics_.baudRateFound(settings_.baudRate);
    settings_.dataBits = found->line.dataBits;
    settings_.parity = found->line.parity;
    settings_.stopBits = found->line.stopBits;
    log_("串口" + settings_.portName + "自动识别为" + describeLine(settings_) + " " +
         found->verdict.detected);
    return true;
}

void SerialReader::failOpen(const std::string& error) {
    store_.portClosed(error);
    // Repeated failures of the same kind are one state, not one line per attempt.
    if (error != lastOpenError_) {
        log_(error);
        lastOpenError_ = error;
    }
}

void SerialReader::readUntilLost(const std::atomic<bool>& stop) {
    char buffer[512];
    std::int64_t lastPresenceCheck = clock_.nowMs();
    while (!stop) {
        // A read may return zero bytes after its 200 ms time-out; only `failed` counts as a lost
        // port.
        const auto result = port_->read(buffer, sizeof buffer, kReadTimeoutMs);
        if (result.failed) {
            lose(result.error);
            return;
        }
        feed_.onBytes(std::string_view(buffer, result.count));
        // The idle tick follows every read, empty ones included, so the feed gets control after
        // each pass.
        feed_.onIdle();
        // Presence is checked about once a second rather than after each read.
        if (clock_.nowMs() - lastPresenceCheck >= kPresenceCheckMs) {
            lastPresenceCheck = clock_.nowMs();
            if (!port_->stillPresent()) {
                lose("设备已移除");
                return;
            }
        }
    }
}

void SerialReader::lose(const std::string& why) {
    port_.reset();
    const std::string text = lostLine(why);
    store_.portClosed(text);
    // kReopenIntervalMs / 1000 gives 2, so the line tells how many seconds pass between retries.
    log_(text + "，每" + std::to_string(kReopenIntervalMs / 1000) +
         (overTcp_ ? "秒尝试重新连接" : "秒尝试重新打开"));
    // Cleared so the first open failure after a loss is logged even when its text matches the one
    // before.
    lastOpenError_.clear();
}

std::string SerialReader::openedLine() const {
    if (overTcp_) {
        return "已" + std::string(everOpened_ ? "重新" : "") + "连接串口服务器" +
               settings_.portName;
    }
    // The wording differs between a first open and any later one, and between a device server and
    // a local port.
    return "串口" + settings_.portName + (everOpened_ ? "已重新打开" : "已打开");
}

std::string SerialReader::lostLine(const std::string& why) const {
    if (overTcp_) {
        return "与串口服务器" + settings_.portName + "的连接已断开(" + why + ")";
    }
    return "串口" + settings_.portName + "已断开(" + why + ")";
}

void SerialReader::pause(const std::atomic<bool>& stop, int ms) {
    // Sleeps in 50 ms steps so a stop is noticed within about 50 ms, e.g. 2000 ms is at most 40
    // steps.
    for (int waited = 0; waited < ms && !stop; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace vesk
