/*
 * Rate-limits log lines per state. Each state keeps its own minute window with counts of lines
 * written and lines held back. enter() marks the state as current and writes or counts its line.
 * flush() closes expired minutes and keeps the current state's line last.
 */
#include "StateChangeLog.h"

namespace vesk {

StateChangeLog::StateChangeLog(const MonotonicClock& clock, LogSink log)
    : clock_(clock), log_(std::move(log)) {}

void StateChangeLog::enter(int state, const std::string& line) {
    const std::int64_t nowMs = clock_.nowMs();
    current_ = state;
    // Only a state seen for the first time gets a fresh entry whose minute starts now; a known
    // state keeps its window.
    const auto [found, isNew] = entries_.try_emplace(state, Entry{nowMs, 0, 0, line});
    Entry& entry = found->second;
    // An expired minute's summary goes out before the new line, and the window restarts, so this
    // line counts against the new minute.
    flush(entry, nowMs);
    entry.lastLine = line;
    // For example, a state entered three times in one minute writes two lines and counts the third
    // as unwritten.
    if (entry.written < kLinesPerMinute) {
        write(entry, line);
    } else {
        entry.unwritten += 1;
    }
}

void StateChangeLog::flush() {
    const std::int64_t nowMs = clock_.nowMs();
    bool wroteEarlierState = false;
    for (auto& [state, entry] : entries_) {
        if (state != current_) {
            // flush is evaluated first, so it runs for every other state even once one has
            // written.
            wroteEarlierState = flush(entry, nowMs) || wroteEarlierState;
        }
    }
    const auto current = entries_.find(current_);
    if (current == entries_.end()) {
        return;
    }
    // A summary of a state the indicator has left must not be the last word: the current
    // state is said again after it, with what it has counted so far.
    if (!flush(current->second, nowMs) && wroteEarlierState) {
        // The count may be zero here, and then summarize writes the plain latest line.
        summarize(current->second);
    }
}

void StateChangeLog::reset() {
    entries_.clear();
}

bool StateChangeLog::flush(Entry& entry, std::int64_t nowMs) {
    if (nowMs - entry.minuteStartMs < kMinuteMs) {
        return false;
    }
    entry.minuteStartMs = nowMs;
    // The window restarts even when nothing was held back.
    entry.written = 0;
    if (entry.unwritten == 0) {
        return false;
    }
    summarize(entry);
    return true;
}

void StateChangeLog::summarize(Entry& entry) {
    const int count = entry.unwritten;
    entry.unwritten = 0;
    write(entry, count == 0
                     ? entry.lastLine
                     : entry.lastLine + "（此前1分钟内又出现" + std::to_string(count) + "次）");
}

void StateChangeLog::write(Entry& entry, const std::string& line) {
    // Summaries count toward the minute's limit too.
    entry.written += 1;
    log_(line);
}

}  // namespace vesk
