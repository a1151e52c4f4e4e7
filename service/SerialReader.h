#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "AutoDetectParser.h"
#include "IndicatorFeed.h"
#include "IndicatorPort.h"
#include "LineSearch.h"
#include "ReadingStore.h"
#include "SerialPort.h"
#include "ServiceStatistics.h"

namespace vesk {

// Keeps the indicator's port open and feeds what it sends to the IndicatorFeed. A port that
// cannot be opened, fails or disappears is closed and tried again every few seconds, for as
// long as the service runs. A serial device server's connection (`tcp://HOST:PORT`) is kept
// the same way: refused or lost, it is connected again. With BaudRate=auto every open of a
// serial port first searches the common line settings and opens at the one where the indicator
// reads; finding none counts as a failed open.
class SerialReader {
  public:
    using LogSink = std::function<void(const std::string&)>;
    using Opener = std::function<std::unique_ptr<SerialPort>(const SerialSettings&, std::string&)>;

    static constexpr int kReopenIntervalMs = 2000;
    static constexpr int kReadTimeoutMs = 200;
    static constexpr int kPresenceCheckMs = 1000;

    SerialReader(SerialSettings settings, IndicatorFeed& feed, ReadingStore& store,
                 ServiceStatistics& statistics, const MonotonicClock& clock, LogSink log,
                 Opener opener = openIndicatorPort,
                 ParserCandidates candidates = makeDetectionCandidates);

    // Runs until `stop` becomes true.
    void run(const std::atomic<bool>& stop);

  private:
    bool open(const std::atomic<bool>& stop);
    bool searchLine(const std::atomic<bool>& stop);
    void failOpen(const std::string& error);
    void readUntilLost(const std::atomic<bool>& stop);
    void lose(const std::string& why);
    static void pause(const std::atomic<bool>& stop, int ms);
    std::string openedLine() const;
    std::string lostLine(const std::string& why) const;

    SerialSettings settings_;
    IndicatorFeed& feed_;
    ReadingStore& store_;
    ServiceStatistics& statistics_;
    const MonotonicClock& clock_;
    LogSink log_;
    Opener opener_;
    ParserCandidates candidates_;
    std::unique_ptr<SerialPort> port_;
    std::string lastOpenError_;
    bool everOpened_ = false;
    bool everTried_ = false;
    bool overTcp_ = false;
};

}  // namespace vesk
