/*
 * Turns bytes from the indicator's port into readings and status. onBytes() feeds the parser,
 * checks auto-detection, and hands each frame to onFrame(), which records weights and overloads in
 * the store; onIdle() marks the feed lost when readings stop. State changes go through enter().
 * restart() clears every log-once flag; a loss of data clears the bad-frame and unread ones too.
 */
#include "IndicatorFeed.h"

#include "AutoDetectParser.h"
#include "Freshness.h"

namespace vesk {

IndicatorFeed::IndicatorFeed(Options options, ReadingStore& store, ServiceStatistics& statistics,
                             const MonotonicClock& clock, LogSink log)
    : options_(options),
      store_(store),
      statistics_(statistics),
      clock_(clock),
      log_(std::move(log)),
      tracker_(options.stableWindowMs, options.division),
      changes_(clock, log_) {
    // restart() builds the parser; none exists before it.
    restart();
}

void IndicatorFeed::restart() {
    parser_ = makeFrameParser(options_.protocol);
    tracker_.reset();
    changes_.reset();
    state_ = State::Waiting;
    detectionLogged_ = false;
    ambiguityLogged_ = false;
    badFrameLogged_ = false;
    unreadSinceMs_.reset();
    unreadLogged_ = false;
    // The counters forget any detected protocol, since the new parser has detected none.
    statistics_.protocolForgotten();
}

void IndicatorFeed::onBytes(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    store_.bytesArrived();
    statistics_.bytesReceived(bytes);
    const auto frames = parser_->feed(bytes);
    noteDetection();
    bool anyValid = false;
    for (const auto& frame : frames) {
        onFrame(frame);
        anyValid = anyValid || frame.kind != ParsedFrame::Kind::Bad;
    }
    // A set protocol that cannot read the bytes is the same fault as none detecting them.
    if (!isAutoDetecting()) {
        // Any readable frame resets the unread timer; a batch of only bad frames, or of none,
        // keeps it running.
        anyValid ? unreadSinceMs_.reset() : noteUnreadBytes();
    }
}

bool IndicatorFeed::isAutoDetecting() const {
    return dynamic_cast<const AutoDetectParser*>(parser_.get()) != nullptr;
}

void IndicatorFeed::onFrame(const ParsedFrame& frame) {
    statistics_.frameRead(frame.kind != ParsedFrame::Kind::Bad);
    switch (frame.kind) {
        case ParsedFrame::Kind::Weight:
            onWeight(frame);
            break;
        case ParsedFrame::Kind::Overload:
            store_.recordOverload();
            // An overload counts as a reading for the silence check in onIdle().
            lastReadingMs_ = clock_.nowMs();
            enter(State::Overload, "称重仪表超载(OL)");
            break;
        case ParsedFrame::Kind::Bad:
            onBadFrame(frame);
            break;
    }
}

void IndicatorFeed::onIdle() {
    changes_.flush();
    // A feed still Waiting is never moved to Lost.
    const bool silent = clock_.nowMs() - lastReadingMs_ > kReadingLifetimeMs;
    // An overloaded indicator still talks; its silence is a loss of data all the same.
    if ((state_ == State::Reading || state_ == State::Overload) && silent) {
        enter(State::Lost, "3秒内没有收到有效读数，数据中断");
        // Clearing these lets the next bad frame and the next unread stretch be logged again after
        // this loss.
        badFrameLogged_ = false;
        unreadLogged_ = false;
    }
}

void IndicatorFeed::onWeight(const ParsedFrame& frame) {
    const std::int64_t nowMs = clock_.nowMs();
    const bool trackedStable = tracker_.add(nowMs, frame.value);
    // A stability flag carried in the frame wins; otherwise the tracker's judgement over its
    // window decides.
    const bool stable = frame.stable.value_or(trackedStable);
    store_.recordReading(frame.value, stable);
    lastReadingMs_ = nowMs;
    const std::string value = frame.value.toJsonNumber();
    // A first reading and a recovery from Overload or Lost log different lines.
    if (state_ == State::Waiting) {
        enter(State::Reading, "收到第一个读数：" + value);
    } else if (state_ != State::Reading) {
        enter(State::Reading, "读数恢复：" + value);
    }
}

void IndicatorFeed::onBadFrame(const ParsedFrame& frame) {
    // Once per connection and once per loss of data: a noisy line sends many.
    if (!badFrameLogged_) {
        log_("收到错误的数据帧(" + frame.problem + ")");
        badFrameLogged_ = true;
    }
}

void IndicatorFeed::noteDetection() {
    const auto* autoParser = dynamic_cast<const AutoDetectParser*>(parser_.get());
    if (autoParser == nullptr) {
        return;
    }
    if (autoParser->detected() != nullptr && !detectionLogged_) {
        log_("识别到称重仪表协议：" + autoParser->detected()->name());
        statistics_.protocolDetected(autoParser->detected()->name());
        detectionLogged_ = true;
    }
    // Neither detected nor ambiguous counts as bytes no protocol reads.
    if (autoParser->detected() == nullptr && !autoParser->ambiguous()) {
        noteUnreadBytes();
    }
    if (autoParser->detected() == nullptr && autoParser->ambiguous()) {
        std::string candidates;
        for (const auto& name : autoParser->validReaders()) {
            // Names are joined with 和 between them, so two readers give "A和B".
            candidates += (candidates.empty() ? "" : "和") + name;
        }
        // Recorded on every batch so the store holds the current candidates; only the log line is
        // once.
        store_.recordUnsettledProtocol(candidates);
        if (!ambiguityLogged_) {
            log_("数据按" + candidates +
                 "都能解读，无法自动识别协议，请在veskComm.ini的[Serial]中把Protocol设为其中"
                 "与仪表相符的一个");
            ambiguityLogged_ = true;
        }
    }
}

void IndicatorFeed::noteUnreadBytes() {
    const std::int64_t nowMs = clock_.nowMs();
    if (!unreadSinceMs_) {
        unreadSinceMs_ = nowMs;
    }
    // Logs once, and only after the bytes have stayed unread longer than kReadingLifetimeMs since
    // the first unread batch.
    if (!unreadLogged_ && nowMs - *unreadSinceMs_ > kReadingLifetimeMs) {
        const std::string unread =
            isAutoDetecting() ? "没有一种协议能够解读" : "按" + parser_->name() + "协议无法解读";
        log_("收到数据但" + unread + "，请检查波特率等串口设置和Protocol");
        unreadLogged_ = true;
    }
}

void IndicatorFeed::enter(State state, const std::string& line) {
    // Re-entering the same state does nothing, so repeated overload frames log one line.
    if (state_ == state) {
        return;
    }
    state_ = state;
    changes_.enter(static_cast<int>(state), line);
}

}  // namespace vesk
