#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "MonotonicClock.h"

namespace vesk {

// Writes one line per change of state, and stays that short when the state flickers: a state
// gets at most kLinesPerMinute lines a minute; further entries within the minute are only
// counted, and once the minute is over one line gives the latest of them with the count. An
// indicator alternating "OL" and a reading ten times a second so writes a few lines a minute
// instead of ten a second, and the log still ends on the state the indicator is in.
class StateChangeLog {
  public:
    using LogSink = std::function<void(const std::string&)>;
    static constexpr std::int64_t kMinuteMs = 60 * 1000;
    // A loss of data and its recovery within a minute still get their lines at once.
    static constexpr int kLinesPerMinute = 2;

    StateChangeLog(const MonotonicClock& clock, LogSink log);

    void enter(int state, const std::string& line);
    // Writes the counted entries of every state whose minute is over; the current state's
    // line comes last, written again when a summary of another state came before it.
    void flush();
    // A new connection: every state gets its line again.
    void reset();

  private:
    struct Entry {
        std::int64_t minuteStartMs = 0;
        int written = 0;
        int unwritten = 0;
        std::string lastLine;
    };

    // True when it wrote the entry's summary.
    bool flush(Entry& entry, std::int64_t nowMs);
    // The entry's latest line, with how often it came back unwritten, if it did.
    void summarize(Entry& entry);
    void write(Entry& entry, const std::string& line);

    const MonotonicClock& clock_;
    LogSink log_;
    std::map<int, Entry> entries_;
    int current_ = 0;
};

}  // namespace vesk
