#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindowView.h"
#include "app/StationVersion.h"

namespace vesk {

class TFrmVeskCommStartup;

// Texts the running copy and a second start agree on.
inline constexpr const wchar_t* kMainWindowClass = L"TFrmVeskCommStartup";
inline constexpr const wchar_t* kMainWindowCaption = L"地磅启动服务";
// Message box captions and the taskbar button; the only place the version shows.
inline constexpr const wchar_t* kApplicationTitle = L"" VESK_APPLICATION_TITLE;

// Messages of the main window.
inline constexpr UINT WM_TRAYICON = WM_USER + 100;     // 1124: the tray icon's mouse events
inline constexpr UINT WM_RESTOREAPP = WM_USER + 4096;  // 5120: accepted from other programs

// The operator's window on Windows: the activity page, the auto-start settings page, the status
// bar, the busy overlay and the tray icon with its menu. It holds no rule: every event goes to
// the core form, which tells the window what to show through MainWindowView.
class Win32MainWindow final : public MainWindowView {
  public:
    static constexpr int kClientWidth = 1016;
    static constexpr int kClientHeight = 737;

    // Creates the window hidden, with every control of both pages.
    explicit Win32MainWindow(HINSTANCE instance);
    ~Win32MainWindow() override;

    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    // Events go to the form from now on.
    void attach(TFrmVeskCommStartup& form);
    // WM_TIMER goes here with the timer's id.
    void setTimerHandler(std::function<void(UINT_PTR)> onTimer) { onTimer_ = std::move(onTimer); }

    HWND handle() const { return window_; }
    // The controls the shell tests read back.
    HWND statusBar() const { return statusBar_; }
    HWND paneControl() const { return pane_; }
    HWND weightPanel() const { return weightValue_; }
    // Whether the restore request and the new taskbar's notice reach the window from programs
    // of a lower integrity level, as when the supervisor runs as administrator.
    bool outsideMessagesAllowed() const { return outsideMessagesAllowed_; }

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

  private:
    struct PathRow {
        HWND enable = nullptr;
        HWND label = nullptr;
        HWND edit = nullptr;
        HWND browse = nullptr;
    };
    struct Fonts {
        HFONT base = nullptr;      // the window's type
        HFONT bold = nullptr;      // the coloured buttons
        HFONT pane = nullptr;      // the activity pane
        HFONT weight = nullptr;    // the live weight, in large type
        HFONT settings = nullptr;  // the settings page's rows
        HFONT status = nullptr;    // the status bar
        HFONT overlay = nullptr;   // the busy notice
        HFONT menu = nullptr;      // the tray menu
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK applicationProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK weightPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR data);
    static LRESULT CALLBACK pathEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);

    void registerClasses();
    void createWindows();
    void createFonts();
    void buildBody();
    void buildActivityPage();
    void buildSettingsPage();
    void buildStatusBar();
    void buildOverlay();
    void buildTrayMenu();
    void allowOutsideMessages();
    void addPathRows(SettingsRowPlace::Group which, int groupLeft, int groupTop);
    void addPathRow(const CompanionProgram& program, int groupLeft, int groupTop);
    void addDefaultPathButton(const CompanionProgram& program, int groupLeft, int groupTop);
    HWND addControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                    int left, int top, int width, int height, HFONT font, DWORD exStyle = 0);
    HWND addColouredButton(HWND parent, int id, const wchar_t* caption, COLORREF colour, int left,
                           int top, int width, int height);
    void showPage(int index);

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool command(int id, int code);
    LRESULT controlColour(HDC dc, HWND control);
    void drawButton(const DRAWITEMSTRUCT& item);
    void drawStatusField(const DRAWITEMSTRUCT& item);
    void measureMenuItem(MEASUREITEMSTRUCT& item) const;
    void drawMenuItem(const DRAWITEMSTRUCT& item) const;
    void trayMessage(LPARAM lParam);
    void callForm(void (TFrmVeskCommStartup::*handler)());

    int px(int logical) const { return MulDiv(logical, dpi_, 96); }
    PathRow& row(CompanionId id) { return rows_[static_cast<std::size_t>(id)]; }
    const PathRow& row(CompanionId id) const { return rows_[static_cast<std::size_t>(id)]; }
    void repaintNow(HWND control) const;

    HINSTANCE instance_;
    int dpi_ = 96;
    int statusBarHeight_ = 0;
    TFrmVeskCommStartup* form_ = nullptr;
    std::function<void(UINT_PTR)> onTimer_;
    UINT taskbarCreated_ = 0;
    bool trayIconAdded_ = false;  // added and not removed since
    bool outsideMessagesAllowed_ = false;

    HWND application_ = nullptr;  // carries the taskbar button and the application title
    HWND window_ = nullptr;
    Fonts fonts_;
    HBRUSH whiteBrush_ = nullptr;
    HBRUSH infoBrush_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;

    RECT body_{};
    HWND pages_ = nullptr;
    std::array<HWND, 2> pageWindows_{};
    HWND pane_ = nullptr;
    bool paneFocused_ = false;
    std::vector<int> paneLineLengths_;  // newest first, in UTF-16 units
    HWND weightValue_ = nullptr;
    COLORREF weightColour_ = 0;
    HWND btnTestComm_ = nullptr;
    HWND btnOpenComm_ = nullptr;
    HWND btnCloseComm_ = nullptr;
    HWND btnMIni_ = nullptr;

    std::array<PathRow, kCompanionCount> rows_{};
    HWND commEnable_ = nullptr;
    HWND commTimer_ = nullptr;
    std::wstring openDialogFile_;  // one dialog for every row: it opens on the last choice

    HWND statusBar_ = nullptr;
    std::array<std::wstring, 3> statusTexts_;
    HWND overlay_ = nullptr;
    HMENU trayMenu_ = nullptr;
};

}  // namespace vesk
