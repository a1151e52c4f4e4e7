#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "autorun/CompanionPrograms.h"
#include "weigh/WeightColours.h"

namespace vesk {

// What the operator has on the auto-start settings page: a row per companion program, and the
// two switches of the weighbridge communication service.
struct AutoStartPage : CompanionSwitches {
    bool commEnable = false;
    bool commTimer = false;
};

// The main window as the core drives it. The Qt shell implements it; tests record it. Every
// setter repaints what it changed at once.
class MainWindowView {
  public:
    virtual ~MainWindowView() = default;

    // Status bar.
    virtual void setVersionText(const std::string& text) = 0;
    virtual void setStatusTime(const std::string& text) = 0;

    // Weight panel.
    virtual void setWeightCaption(const std::string& caption) = 0;
    virtual void setWeightColour(std::uint32_t colour) = 0;

    // Activity pane: a line on top; the given number of oldest lines removed.
    virtual void paneInsertTop(const std::string& line) = 0;
    virtual void paneRemoveOldest(int count) = 0;

    // Busy overlay.
    virtual void setOverlayText(const std::string& text) = 0;
    virtual void setOverlayVisible(bool visible) = 0;

    // Service buttons.
    virtual void setOpenCommButton(const std::string& caption, bool enabled) = 0;
    virtual void setCloseCommEnabled(bool enabled) = 0;

    // Pages.
    virtual void selectActivityPage() = 0;
    virtual AutoStartPage readSettingsPage() const = 0;
    virtual void fillSettingsPage(const AutoStartPage& page) = 0;
    virtual void setPathEditText(CompanionId row, const std::string& text) = 0;
    virtual std::string pathEditText(CompanionId row) const = 0;

    // Dialogs: a modal message box with the application title; the shared open-file dialog
    // (nullopt when cancelled).
    virtual void showMessageBox(const std::string& text) = 0;
    virtual std::optional<std::string> browseForFile() = 0;

    // The platform window and the tray.
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void bringToFront() = 0;
    virtual void restoreWindow() = 0;
    virtual bool isMinimised() const = 0;
    // The platform window is on screen, whatever the form's own visible flag says.
    virtual bool isOnScreen() const = 0;
    virtual void disableCloseBox() = 0;
    virtual bool addTrayIcon() = 0;
    virtual bool removeTrayIcon() = 0;
    virtual void popupTrayMenuAtCursor() = 0;
    virtual void quitApplication() = 0;
};

}  // namespace vesk
