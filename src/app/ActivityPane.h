#pragma once

#include <string>

#include "app/MainWindowView.h"
#include "platform/Clock.h"

namespace vesk {

struct ServiceCandidate;

// The activity pane: what the operator is told, newest on top and stamped with its time, each
// line copied into the start-up log. The pane is cut back in one batch, and well below its
// limit, so a cut costs something only once every few hundred lines.
class ActivityPane {
  public:
    static constexpr int kMaxLines = 500;
    static constexpr int kLinesAfterCut = 201;

    ActivityPane(MainWindowView& view, const Clock& clock);

    // Puts the report on top of the pane and into the start-up log.
    void ShowMsg(const std::string& text);
    // The weighbridge service's reports go to the pane; the other programs', which run in a
    // window of their own, only to the start-up log.
    void reportFor(const ServiceCandidate& program, const std::string& text);

    int lineCount() const { return lines_; }

  private:
    MainWindowView& view_;
    const Clock& clock_;
    int lines_ = 0;

    // Past kMaxLines the oldest lines go until kLinesAfterCut remain.
    void add(const std::string& line);
};

}  // namespace vesk
