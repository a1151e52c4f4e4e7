#include "app/ActivityPane.h"

#include <exception>

namespace vesk {

void ActivityPane::add(MainWindowView& view, const std::string& line) {
    view.paneInsertTop(line);
    ++lines_;
    if (lines_ <= kMaxLines)
        return;
    try {
        view.paneRemoveOldest(lines_ - kLinesAfterCut);
        lines_ = kLinesAfterCut;
    } catch (const std::exception&) {
        // The pane keeps its lines; the next report finds it over the limit and cuts again.
    }
}

}  // namespace vesk
