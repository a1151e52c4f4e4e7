#include "app/ActivityPane.h"

#include <exception>

#include "log/DailyLog.h"
#include "weigh/ServiceCandidates.h"

namespace vesk {

ActivityPane::ActivityPane(MainWindowView& view, const Clock& clock) : view_(view), clock_(clock) {}

void ActivityPane::ShowMsg(const std::string& text) {
    add(formatLocalTime(clock_.now(), "yy-MM-dd HH:mm:ss ") + text);
    WriteLogEx(text, kStartupLogCategory, true);
}

void ActivityPane::reportFor(const ServiceCandidate& program, const std::string& text) {
    if (program.isComm)
        ShowMsg(text);
    else
        WriteLogEx(text, kStartupLogCategory, true);
}

void ActivityPane::add(const std::string& line) {
    view_.paneInsertTop(line);
    ++lines_;
    if (lines_ <= kMaxLines)
        return;
    try {
        view_.paneRemoveOldest(lines_ - kLinesAfterCut);
        lines_ = kLinesAfterCut;
    } catch (const std::exception&) {
        // The pane keeps its lines; the next report finds it over the limit and cuts again.
    }
}

}  // namespace vesk
