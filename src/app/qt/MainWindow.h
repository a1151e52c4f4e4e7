/*
 * Declares the Qt operator window, which shows what the core form decides and passes on what the
 * operator does. The window builds its parts itself, then attach() hands it the form, so form_
 * stays null until that call. forward() binds a button or menu item to a parameterless member
 * function of the form. The form answers through the MainWindowView overrides. The path rows for
 * the companion programs sit in a fixed array indexed by CompanionId.
 */
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/MainWindowView.h"
#include "app/StationVersion.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;

namespace vesk {

class TFrmVeskCommStartup;

// Expands VESK_APPLICATION_TITLE, so that macro must already name a C string when this header is
// read.
inline constexpr const char* kApplicationTitle = VESK_APPLICATION_TITLE;

// A panel that reports clicks, for the weight display.
class ClickablePanel final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The operator's window: the activity page, the auto-start settings page, the status bar, the
// busy overlay and the tray icon with its menu. It holds no rule: every event goes to the
// core form, which tells the window what to show through MainWindowView.
class MainWindow final : public QWidget, public MainWindowView {
    Q_OBJECT

  public:
    // The client area the layout is planned for, in pixels, width then height.
    static constexpr int kClientWidth = 1016;
    static constexpr int kClientHeight = 737;

    MainWindow();
    ~MainWindow() override;

    // Events go to the form from now on.
    void attach(TFrmVeskCommStartup& form);

    // What quitApplication() does; the application's quit unless replaced (tests).
    void setQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }

    // A second start puts the window on screen and activates it from outside.
    void showFromOutside();

    // main() passes this to the start-up sequence, which is told whether a tray can be used.
    bool trayAvailable() const;

    // MainWindowView.
    void setVersionText(const std::string& text) override;
    void setStatusTime(const std::string& text) override;
    void setWeightCaption(const std::string& caption) override;
    void setWeightColour(std::uint32_t colour) override;
    void paneInsertTop(const std::string& line) override;
    void paneRemoveOldest(int count) override;
    void setOverlayText(const std::string& text) override;
    void setOverlayVisible(bool visible) override;
    void setOpenCommButton(const std::string& caption, bool enabled) override;
    void setCloseCommEnabled(bool enabled) override;
    void selectActivityPage() override;
    AutoStartPage readSettingsPage() const override;
    void fillSettingsPage(const AutoStartPage& page) override;
    void setPathEditText(CompanionId row, const std::string& text) override;
    std::string pathEditText(CompanionId row) const override;
    void showMessageBox(const std::string& text) override;
    std::optional<std::string> browseForFile() override;
    void showWindow() override;
    void hideWindow() override;
    void bringToFront() override;
    void restoreWindow() override;
    bool isMinimised() const override;
    bool isOnScreen() const override;
    void disableCloseBox() override;
    bool addTrayIcon() override;
    bool removeTrayIcon() override;
    void popupTrayMenuAtCursor() override;
    void quitApplication() override;

    // Parts the tests and the shell reach by name.
    QTabWidget* pages() const { return pages_; }
    QPlainTextEdit* pane() const { return pane_; }
    ClickablePanel* weightPanel() const { return weightValue_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QFrame* overlay() const { return overlay_; }

  protected:
    // Window events reach the form through these overrides rather than through signals.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The controls of one companion program's row on the settings page; a row without a
    // default-path button keeps defaultPath null.
    struct PathRow {
        QCheckBox* enable = nullptr;
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
        QPushButton* browse = nullptr;
        QPushButton* defaultPath = nullptr;  // only where the station ships the program
    };

    void buildBody();
    QWidget* buildActivityPage();
    QWidget* buildSettingsPage();
    void buildStatusBar();
    void buildOverlay();
    void buildTray();
    void addPathRows(QGroupBox* group, SettingsRowPlace::Group which);
    void addPathRow(QGroupBox* group, const CompanionProgram& program);
    void addDefaultPathButton(QGroupBox* group, const CompanionProgram& program);
    void connectToForm();
    // Both overloads take a pointer to a member function of the form, so any parameterless handler
    // can be bound to a control.
    void forward(QAction* item, void (TFrmVeskCommStartup::*handler)());
    void forward(QAbstractButton* button, void (TFrmVeskCommStartup::*handler)());
    // Runs the given handler on the attached form.
    void callForm(void (TFrmVeskCommStartup::*handler)());
    void trayActivated(int reason);
    void setPaneFocused(bool focused);
    // Indexes rows_ by the numeric value of the id, so every CompanionId must be below
    // kCompanionCount.
    PathRow& row(CompanionId id) { return rows_[static_cast<std::size_t>(id)]; }
    const PathRow& row(CompanionId id) const { return rows_[static_cast<std::size_t>(id)]; }

    // Null until attach().
    TFrmVeskCommStartup* form_ = nullptr;
    std::function<void()> quit_;

    QFrame* body_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget* activityPage_ = nullptr;
    QPlainTextEdit* pane_ = nullptr;
    ClickablePanel* weightValue_ = nullptr;
    QPushButton* btnTestComm_ = nullptr;
    QPushButton* btnOpenComm_ = nullptr;
    QPushButton* btnCloseComm_ = nullptr;
    QPushButton* btnMIni_ = nullptr;

    // One entry per CompanionId value, with every control pointer null until the settings page is
    // built.
    std::array<PathRow, kCompanionCount> rows_{};
    QCheckBox* commEnable_ = nullptr;
    QCheckBox* commTimer_ = nullptr;
    QPushButton* btnSaveAutoConfig_ = nullptr;
    QPushButton* speedButton2_ = nullptr;
    QFileDialog* openDialog_ = nullptr;

    QStatusBar* statusBar_ = nullptr;
    QLabel* versionField_ = nullptr;
    QLabel* timeField_ = nullptr;
    QLabel* contactField_ = nullptr;

    QFrame* overlay_ = nullptr;
    QLabel* overlayLabel_ = nullptr;

    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
};

}  // namespace vesk
