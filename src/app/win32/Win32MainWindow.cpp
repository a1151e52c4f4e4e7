/*
 * Builds the operator window from plain Win32 controls and carries out every MainWindowView
 * request the core form makes. A hidden application window owns the main window and holds the
 * taskbar button. The main window holds a tab control, two page windows, a status bar, a busy
 * overlay and a popup menu for the tray icon. Pages pass control messages up to the main window,
 * whose handle() either answers them or turns them into calls on the attached TFrmVeskCommStartup,
 * chiefly through the id table in command(). The form then calls the setters below, which change a
 * control and repaint it at once. Buttons, status fields and menu items are owner-drawn from state
 * kept here: a colour in each button's user data, statusTexts_, and one MenuItem pointer per menu
 * item.
 */
#include "app/win32/Win32MainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <cwchar>
#include <numeric>
#include <stdexcept>

#include "app/UFrmVeskCommStartup.h"
#include "platform/win32/WideText.h"

namespace vesk {

namespace {

// Class of the hidden owner window that carries the taskbar button; applicationProc handles it.
constexpr const wchar_t* kApplicationClass = L"VeskCommStartupApplication";
constexpr const wchar_t* kPageClass = L"VeskCommStartupPage";
// The tray icon is named by this id together with window_ in both NIM_ADD and NIM_DELETE, so the
// two calls must agree.
constexpr UINT kTrayIconId = 100;
constexpr const wchar_t* kTrayTip = L"【地磅启动服务】";
constexpr int kStatusBarHeight = 19;  // at the least; a taller type gets what it needs
// Height of the bottom strip on both pages, which holds the weight panel and the large buttons;
// like every layout number here it goes through px().
constexpr int kBottomBarHeight = 100;
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Sent to itself when the window has been put on screen by someone else's ShowWindow.
constexpr UINT WM_SHOWNFROMOUTSIDE = WM_APP + 1;

// Control and menu identifiers; 1 and 2 stay free, the dialog keys send them.
enum ControlId : int {
    // Row ids run in blocks of ten from IdRowBase, so at most 90 rows fit below IdMenuShow;
    // command() depends on row ids not overlapping the other ids.
    IdPages = 1001,
    IdPane,
    IdWeight,
    IdTestComm,
    IdOpenComm,
    IdCloseComm,
    IdMIni,
    IdSaveAutoConfig,
    IdStartupFolder,
    IdCommEnable,
    IdCommTimer,
    IdStatusBar,
    IdOverlay,
    IdGroupTools,
    IdGroupWeighing,
    IdRowBase = 1100,  // + 10 * row: check box, label, edit, browse button, default path
    IdMenuShow = 2001,
    IdMenuHide,
    IdMenuExit,
};
// Offsets of a row's controls inside its block of ten; each must stay below 10, since command()
// splits an id with / 10 and % 10.
constexpr int kRowCheck = 0, kRowLabel = 1, kRowEdit = 2, kRowBrowse = 3, kRowDefaultPath = 4;

// A menu item's address is the owner-draw data of its entry, so the entries must live as long as
// the menu, which the static storage of kTrayMenuItems gives them.
struct MenuItem {
    int id;
    const wchar_t* text;
};
constexpr MenuItem kTrayMenuItems[] = {
    {IdMenuShow, L"显示主界面"}, {IdMenuHide, L"隐藏主界面"}, {IdMenuExit, L"退出"}};
constexpr int kMenuTextLeft = 24;  // where a checked item's mark would stand

// Example: row 2's browse button gets 1100 + 10 * 2 + 3 = 1123.
int rowId(CompanionId id, int part) {
    return IdRowBase + 10 * static_cast<int>(id) + part;
}

// Enumeration callback: sets the bool behind found and returns 0, which stops at the first match,
// since one match is enough.
int CALLBACK noteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Asks for the face in any character set; found stays false when nothing is enumerated. The zeroed
// LOGFONTW and the LF_FACESIZE - 1 copy keep the name terminated.
bool fontInstalled(HDC dc, const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, noteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// SimSun where the system has it, else a face that still covers Chinese.
const wchar_t* stationFontFace(HDC dc) {
    // Tried in this order, and the first face the DC knows wins: the SimSun names come first, then
    // other faces that cover Chinese.
    for (const wchar_t* face : {L"SimSun", L"宋体", L"NSimSun", L"Microsoft YaHei",
                                L"WenQuanYi Zen Hei", L"Noto Sans CJK SC", L"AR PL UMing CN"}) {
        if (fontInstalled(dc, face))
            return face;
    }
    // Returned without a check, as the last resort when no face in the list is installed.
    return L"MS Shell Dlg 2";
}

// The height a line of the font takes as the system lays it out, which a fallback face for
// Chinese can make well taller than the size it was asked for.
int lineHeight(HFONT font) {
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    // Cell height plus the extra leading the font asks to leave between lines.
    return metrics.tmHeight + metrics.tmExternalLeading;
}

// The Latin name, the Chinese name and NSimSun all count as the face with the hand-made bitmaps.
bool isSimSun(const wchar_t* face) {
    return wcscmp(face, L"SimSun") == 0 || wcscmp(face, L"宋体") == 0 ||
           wcscmp(face, L"NSimSun") == 0;
}

// SimSun carries hand-made bitmaps for its small sizes. A substitute face drawn that small
// loses strokes (管理 reads as 管卍), so small type in one is made big enough to be drawn whole.
int smallestClearSize(const wchar_t* face, int wanted) {
    // Example: asked for 14, SimSun keeps 14 while any other face gets 17; asked for 20, both keep
    // 20.
    constexpr int kSmallestClearSubstitute = 17;
    return isSimSun(face) ? wanted : std::max(wanted, kSmallestClearSubstitute);
}

// A negative height asks for the character height in pixels rather than the cell height; charset,
// precision and quality are left to the system.
HFONT makeFont(const wchar_t* face, int pixelHeight, bool bold) {
    return CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

// Sized for the reported length plus the terminator, then cut to what GetWindowTextW actually
// copied, so an empty window gives an empty string.
std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool checked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setChecked(HWND box, bool on) {
    SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Reads back the pointer keepOwner stored; it is null for any message that comes before
// WM_NCCREATE.
template <typename T>
T* ownerOf(HWND window) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// lpCreateParams is the last argument of CreateWindowExW, which is this for both the main window
// and the application window.
void keepOwner(HWND window, LPARAM createParams) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(createParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

}  // namespace

// dpi_ comes from the screen's vertical pixels per inch. Registering TaskbarCreated may give 0,
// which handle() and allowOutsideMessages() treat as no message.
Win32MainWindow::Win32MainWindow(HINSTANCE instance) : instance_(instance) {
    const HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    whiteBrush_ = CreateSolidBrush(kWhite);
    // A system brush: it backs the unfocused pane and, unlike whiteBrush_, is never deleted.
    infoBrush_ = GetSysColorBrush(COLOR_INFOBK);
    bigIcon_ =
        static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    // Fonts come first because createFonts() sets statusBarHeight_, which buildBody() and
    // buildStatusBar() lay out by; the classes must exist before createWindows() uses them.
    createFonts();
    registerClasses();
    createWindows();
}

// The tray icon goes while window_ still exists, since NIM_DELETE names it. The main window goes
// before the application window that owns it, and the fonts only after the controls that draw with
// them.
Win32MainWindow::~Win32MainWindow() {
    if (trayIconAdded_)
        removeTrayIcon();
    if (window_)
        DestroyWindow(window_);
    if (application_)
        DestroyWindow(application_);
    if (trayMenu_)
        DestroyMenu(trayMenu_);
    for (HFONT font : {fonts_.base, fonts_.bold, fonts_.pane, fonts_.weight, fonts_.settings,
                       fonts_.status, fonts_.overlay, fonts_.menu}) {
        if (font)
            DeleteObject(font);
    }
    if (whiteBrush_)
        DeleteObject(whiteBrush_);
}

void Win32MainWindow::createFonts() {
    const HDC screen = GetDC(nullptr);
    // One face serves every font, picked once from the screen DC.
    const wchar_t* face = stationFontFace(screen);
    ReleaseDC(nullptr, screen);
    fonts_.base = makeFont(face, px(20), false);
    fonts_.bold = makeFont(face, px(20), true);
    fonts_.pane = makeFont(face, px(20), true);
    fonts_.weight = makeFont(face, px(24), true);
    fonts_.settings = makeFont(face, px(15), false);
    // Status and menu text are small, so on a substitute face smallestClearSize() raises them to
    // 17 before scaling.
    fonts_.status = makeFont(face, px(smallestClearSize(face, 14)), false);
    fonts_.menu = makeFont(face, px(smallestClearSize(face, 16)), false);
    // The field's frame and a pixel of air above and below the text.
    statusBarHeight_ = std::max(px(kStatusBarHeight), lineHeight(fonts_.status) + px(6));
    fonts_.overlay = makeFont(face, px(18), true);
}

// Only a failure to register the main class is fatal; the other two results are ignored, so a
// class left registered by an earlier window is simply reused.
void Win32MainWindow::registerClasses() {
    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.lpfnWndProc = windowProc;
    main.hInstance = instance_;
    main.hIcon = bigIcon_;
    main.hIconSm = smallIcon_;
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    main.lpszClassName = kMainWindowClass;
    // A second window of this process (the shell tests) finds the classes registered.
    if (!RegisterClassExW(&main) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the main window class");

    // A copy of the main class with its own procedure and name, so it shares the icons, cursor and
    // background.
    WNDCLASSEXW application = main;
    application.lpfnWndProc = applicationProc;
    application.lpszClassName = kApplicationClass;
    RegisterClassExW(&application);

    WNDCLASSEXW page{};
    page.cbSize = sizeof page;
    page.lpfnWndProc = pageProc;
    page.hInstance = instance_;
    page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    page.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    page.lpszClassName = kPageClass;
    RegisterClassExW(&page);
}

void Win32MainWindow::createWindows() {
    // The hidden application window owns the main window, so the taskbar button it carries
    // reads the application title while the main window keeps its own caption.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centre of the work area, which leaves out the taskbar; both windows are placed around it.
    const int centreX = (work.left + work.right) / 2;
    const int centreY = (work.top + work.bottom) / 2;
    // Zero-sized at the centre, so only its caption and taskbar button ever show; this reaches
    // applicationProc through WM_NCCREATE.
    application_ =
        CreateWindowExW(0, kApplicationClass, kApplicationTitle,
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                        centreX, centreY, 0, 0, nullptr, nullptr, instance_, this);
    SendMessageW(application_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(application_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    // AdjustWindowRectEx grows the wanted client rectangle to the outer frame for these styles, so
    // the client area comes out exactly px(kClientWidth) by px(kClientHeight).
    RECT frame{0, 0, px(kClientWidth), px(kClientHeight)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    window_ = CreateWindowExW(kExStyle, kMainWindowClass, kMainWindowCaption, kStyle,
                              centreX - width / 2, centreY - height / 2, width, height,
                              application_, nullptr, instance_, this);
    if (!window_)
        throw std::runtime_error("cannot create the main window");

    // buildBody() must run first: it sets body_, by which the status bar and the overlay are
    // placed.
    buildBody();
    buildStatusBar();
    buildOverlay();
    buildTrayMenu();
    allowOutsideMessages();
}

void Win32MainWindow::allowOutsideMessages() {
    // Run as administrator, the window would not hear ordinary programs: the system drops their
    // messages to a more privileged window unless the window lets them through one by one.
    outsideMessagesAllowed_ = true;
    // A zero message number, or either filter call failing, leaves outsideMessagesAllowed_ false.
    for (const UINT message : {WM_RESTOREAPP, taskbarCreated_}) {
        if (message == 0 || !ChangeWindowMessageFilterEx(window_, message, MSGFLT_ALLOW, nullptr))
            outsideMessagesAllowed_ = false;
    }
}

// Every control is created visible, gets its id through the menu argument and takes the given font
// without a redraw.
HWND Win32MainWindow::addControl(HWND parent, const wchar_t* className, const wchar_t* text,
                                 DWORD style, int id, int left, int top, int width, int height,
                                 HFONT font, DWORD exStyle) {
    HWND control = CreateWindowExW(
        exStyle, className, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HWND Win32MainWindow::addColouredButton(HWND parent, int id, const wchar_t* caption,
                                        COLORREF colour, int left, int top, int width, int height) {
    // Push buttons draw their text in one colour only; these are drawn here.
    HWND button = addControl(parent, WC_BUTTONW, caption, WS_TABSTOP | BS_OWNERDRAW, id, left, top,
                             width, height, fonts_.bold);
    // The colour is kept in the button's user data, and drawButton() reads it back on every paint.
    SetWindowLongPtrW(button, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return button;
}

void Win32MainWindow::buildBody() {
    RECT client{};
    GetClientRect(window_, &client);
    // body_ is the client area less the status bar strip at its foot; WM_PAINT fills it white and
    // the overlay is centred in it.
    body_ = {0, 0, client.right, client.bottom - statusBarHeight_};

    const int inset = px(3);
    pages_ = addControl(window_, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP, IdPages, inset,
                        inset, body_.right - 2 * inset, body_.bottom - 2 * inset, fonts_.base);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"首页日志");
    SendMessageW(pages_, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.pszText = const_cast<wchar_t*>(L"开机自启动");
    SendMessageW(pages_, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&item));

    RECT area{inset, inset, body_.right - inset, body_.bottom - inset};
    // With FALSE, TCM_ADJUSTRECT shrinks the rectangle to the display area under the tabs; both
    // pages are created there as siblings of the tab control, not as its children.
    SendMessageW(pages_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (HWND& page : pageWindows_) {
        page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"",
                               WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, area.left, area.top,
                               area.right - area.left, area.bottom - area.top, window_, nullptr,
                               instance_, nullptr);
    }
    // The pages lie over the tab control, which must not paint over them.
    SetWindowPos(pages_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    buildActivityPage();
    buildSettingsPage();
    // Starts on the activity page, since pages are created hidden.
    showPage(0);
}

void Win32MainWindow::buildActivityPage() {
    HWND page = pageWindows_[0];
    RECT size{};
    GetClientRect(page, &size);
    // Both pages keep the same bottom strip, which begins at barTop.
    const int barTop = size.bottom - px(kBottomBarHeight);

    pane_ = addControl(page, WC_EDITW, L"",
                       WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                       IdPane, 0, 0, size.right, barTop, fonts_.pane, WS_EX_CLIENTEDGE);
    // A limit of 0 lifts the edit control's default text limit, so a long log is not cut off.
    SendMessageW(pane_, EM_SETLIMITTEXT, 0, 0);

    weightValue_ =
        addControl(page, WC_STATICW, L"0 Kg", SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY, IdWeight, 0,
                   barTop, px(143), px(kBottomBarHeight), fonts_.weight, WS_EX_DLGMODALFRAME);
    // Subclassed only for the hand cursor; SS_NOTIFY is what makes clicks arrive as STN_CLICKED in
    // command().
    SetWindowSubclass(weightValue_, weightPanelProc, 1, 0);

    const int buttonTop = barTop + px(21);
    btnTestComm_ = addColouredButton(page, IdTestComm, L"地磅服务重启", kBlue, px(159), buttonTop,
                                     px(170), px(57));
    btnOpenComm_ = addColouredButton(page, IdOpenComm, L"定时服务已启动", kRed, px(345), buttonTop,
                                     px(180), px(57));
    // Starts disabled; setOpenCommButton() sets its caption and state later.
    EnableWindow(btnOpenComm_, FALSE);
    btnCloseComm_ = addColouredButton(page, IdCloseComm, L"手工关闭服务veskComm", kRed, px(541),
                                      buttonTop, px(250), px(57));
    // Placed from the page's right edge, 150 in from it.
    btnMIni_ = addColouredButton(page, IdMIni, L"右下角图标", kBlack, size.right - px(150),
                                 buttonTop, px(140), px(57));
}

// Lays out one group's rows in table order; a program whose defaultPathButtonCaption is null gets
// no default-path button.
void Win32MainWindow::addPathRows(SettingsRowPlace::Group which, int groupLeft, int groupTop) {
    for (const CompanionProgram& program : kCompanionPrograms) {
        if (program.place.group != which)
            continue;
        addPathRow(program, groupLeft, groupTop);
        if (program.defaultPathButtonCaption)
            addDefaultPathButton(program, groupLeft, groupTop);
    }
}

// Positions come from program.place, relative to the group's origin. The edit is 615 - 40 = 575
// wide from x 250, and the browse button starts at 825, so together they span 615.
void Win32MainWindow::addPathRow(const CompanionProgram& program, int groupLeft, int groupTop) {
    HWND page = pageWindows_[1];
    const CompanionId which = program.id;
    const int top = program.place.top;
    PathRow& r = row(which);
    r.enable = addControl(page, WC_BUTTONW, win32::toWide(program.enableCaption).c_str(),
                          WS_TABSTOP | BS_AUTOCHECKBOX, rowId(which, kRowCheck),
                          groupLeft + px(program.place.checkLeft), groupTop + px(top + 4),
                          px(program.place.checkWidth), px(20), fonts_.settings);
    r.label = addControl(page, WC_STATICW, win32::toWide(program.pathCaption).c_str(),
                         SS_RIGHT | SS_CENTERIMAGE, rowId(which, kRowLabel), groupLeft + px(146),
                         groupTop + px(top), px(100), px(27), fonts_.settings);
    constexpr int kEditWidth = 615;
    constexpr int kBrowseWidth = 40;
    r.edit = addControl(page, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, rowId(which, kRowEdit),
                        groupLeft + px(250), groupTop + px(top), px(kEditWidth - kBrowseWidth),
                        px(27), fonts_.settings, WS_EX_CLIENTEDGE);
    SetWindowSubclass(r.edit, pathEditProc, 1, 0);
    r.browse = addControl(page, WC_BUTTONW, L"选", WS_TABSTOP | BS_PUSHBUTTON,
                          rowId(which, kRowBrowse), groupLeft + px(250 + kEditWidth - kBrowseWidth),
                          groupTop + px(top), px(kBrowseWidth), px(27), fonts_.settings);
}

void Win32MainWindow::addDefaultPathButton(const CompanionProgram& program, int groupLeft,
                                           int groupTop) {
    // The handle is not kept: the button is reached only through its row id, which command() maps
    // to useStationFolderPath().
    addControl(pageWindows_[1], WC_BUTTONW, win32::toWide(program.defaultPathButtonCaption).c_str(),
               WS_TABSTOP | BS_PUSHBUTTON, rowId(program.id, kRowDefaultPath), groupLeft + px(890),
               groupTop + px(defaultPathButtonTop(program.place)), px(80), px(22), fonts_.settings);
}

void Win32MainWindow::buildSettingsPage() {
    HWND page = pageWindows_[1];
    RECT size{};
    GetClientRect(page, &size);
    const int barTop = size.bottom - px(kBottomBarHeight);

    const int toolsLeft = px(30), toolsTop = px(20);
    addPathRows(SettingsRowPlace::Tools, toolsLeft, toolsTop);

    // The weighing group is 230 high and so ends exactly at barTop.
    const int weighingLeft = px(4), weighingTop = barTop - px(230);
    addPathRows(SettingsRowPlace::Weighing, weighingLeft, weighingTop);
    commEnable_ = addControl(page, WC_BUTTONW, L"地磅重量服务启动", WS_TABSTOP | BS_AUTOCHECKBOX,
                             IdCommEnable, weighingLeft + px(40), weighingTop + px(190), px(160),
                             px(20), fonts_.settings);
    commTimer_ =
        addControl(page, WC_BUTTONW, L"地磅重量数值日志", WS_TABSTOP | BS_AUTOCHECKBOX, IdCommTimer,
                   weighingLeft + px(250), weighingTop + px(190), px(160), px(20), fonts_.settings);
    // Themed check boxes ignore the text colour; these two keep their red and blue.
    SetWindowTheme(commEnable_, L"", L"");
    SetWindowTheme(commTimer_, L"", L"");

    addColouredButton(page, IdSaveAutoConfig, L"保存配置", kBlue, px(30), barTop + px(20), px(145),
                      px(57));
    addColouredButton(page, IdStartupFolder, L"Win10启动目录", kBlack, px(210), barTop + px(20),
                      px(150), px(57));

    // Created last, so they lie under the rows they frame.
    addControl(page, WC_BUTTONW, L"工具", BS_GROUPBOX, IdGroupTools, toolsLeft, toolsTop, px(905),
               px(293), fonts_.settings);
    addControl(page, WC_BUTTONW, L"地磅服务", BS_GROUPBOX, IdGroupWeighing, weighingLeft,
               weighingTop, size.right - 2 * weighingLeft, px(230), fonts_.settings);
}

void Win32MainWindow::buildStatusBar() {
    // CCS_NORESIZE and CCS_NOPARENTALIGN keep the bar in the strip given here instead of letting
    // it place itself.
    statusBar_ =
        addControl(window_, STATUSCLASSNAMEW, L"", CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER,
                   IdStatusBar, 0, body_.bottom, body_.right, statusBarHeight_, fonts_.status);
    SendMessageW(statusBar_, SB_SETMINHEIGHT, static_cast<WPARAM>(statusBarHeight_), 0);
    // Three parts: the first ends 260 in, the second ends 260 before the right edge, and -1 runs
    // the last one to the end.
    const int edges[3] = {px(260), body_.right - px(260), -1};
    SendMessageW(statusBar_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    statusTexts_ = {L"版本 ", L"上次更新时间为", L"如需帮助，请联系系统管理员 "};
    // Each part is owner-drawn with its index as data, so the setters only change statusTexts_ and
    // repaint, and drawStatusField() paints from the strings.
    for (WPARAM part = 0; part < statusTexts_.size(); ++part)
        SendMessageW(statusBar_, SB_SETTEXTW, part | SBT_OWNERDRAW, static_cast<LPARAM>(part));
}

// Centred in body_ and hidden until setOverlayVisible(true) raises it above the pages.
void Win32MainWindow::buildOverlay() {
    const int width = px(412), height = px(81);
    overlay_ = addControl(window_, WC_STATICW, L"正在处理数据，请稍等......",
                          SS_CENTER | SS_CENTERIMAGE | WS_DLGFRAME | WS_CLIPSIBLINGS, IdOverlay,
                          (body_.right - width) / 2, (body_.bottom - height) / 2, width, height,
                          fonts_.overlay);
    ShowWindow(overlay_, SW_HIDE);
}

void Win32MainWindow::buildTrayMenu() {
    trayMenu_ = CreatePopupMenu();
    // Drawn here in the station's type and measured from it: the system's menu font may have no
    // Chinese of its own, and a fallback face is cut off in rows sized for the menu font.
    for (const MenuItem& item : kTrayMenuItems)
        AppendMenuW(trayMenu_, MF_OWNERDRAW, static_cast<UINT_PTR>(item.id),
                    reinterpret_cast<LPCWSTR>(&item));
}

// Shows only the page at index and selects the matching tab; an index outside the array hides both
// pages.
void Win32MainWindow::showPage(int index) {
    SendMessageW(pages_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (std::size_t i = 0; i < pageWindows_.size(); ++i)
        ShowWindow(pageWindows_[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

void Win32MainWindow::attach(TFrmVeskCommStartup& form) {
    form_ = &form;
}

// Does nothing before attach(), so messages that arrive during construction never reach a form.
void Win32MainWindow::callForm(void (TFrmVeskCommStartup::*handler)()) {
    if (form_)
        (form_->*handler)();
}

// window_ is assigned only after CreateWindowExW returns, so creation messages go to
// DefWindowProcW; the check also keeps any other window of this class away from handle().
LRESULT CALLBACK Win32MainWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE)
        keepOwner(window, lParam);
    auto* self = ownerOf<Win32MainWindow>(window);
    if (self && self->window_ == window)
        return self->handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Messages are forwarded only once window_ exists; until then everything gets the default
// treatment.
LRESULT CALLBACK Win32MainWindow::applicationProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_NCCREATE)
        keepOwner(window, lParam);
    auto* self = ownerOf<Win32MainWindow>(window);
    if (self && self->window_) {
        switch (message) {
            // The system uses the low four bits of a system command, so they are masked off before
            // comparing.
            case WM_SYSCOMMAND:
                // The taskbar button's minimise and close act on the main window.
                if ((wParam & 0xFFF0) == SC_MINIMIZE || (wParam & 0xFFF0) == SC_CLOSE)
                    return SendMessageW(self->window_, message, wParam, lParam);
                break;
            case WM_CLOSE:
                return SendMessageW(self->window_, WM_CLOSE, 0, 0);
            case WM_SETFOCUS:
                // Focus arriving on the hidden owner moves on to the main window when that window
                // can take it.
                if (IsWindowVisible(self->window_) && IsWindowEnabled(self->window_)) {
                    SetFocus(self->window_);
                    return 0;
                }
                break;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Pages are created without an owner pointer, so their procedure only relays the listed messages
// to their parent, window_.
LRESULT CALLBACK Win32MainWindow::pageProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_DRAWITEM:
            // The page only holds the controls; the main window answers for them.
            return SendMessageW(GetParent(window), message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK Win32MainWindow::weightPanelProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // A click on the weight opens the log folder; the hand says so.
    if (message == WM_SETCURSOR) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK Win32MainWindow::pathEditProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Enter moves on to the next control, as the operator fills the rows one after the other.
    switch (message) {
        case WM_GETDLGCODE:
            // Claiming all keys on Enter keeps IsDialogMessageW from treating it as a dialog key,
            // so the edit gets the WM_KEYDOWN below.
            if (wParam == VK_RETURN)
                return DLGC_WANTALLKEYS | DefSubclassProc(window, message, wParam, lParam);
            break;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                // The next tab stop is searched across the whole top-level window, which takes in
                // both pages.
                if (HWND next = GetNextDlgTabItem(GetAncestor(window, GA_ROOT), window, FALSE))
                    SetFocus(next);
                return 0;
            }
            break;
        case WM_CHAR:
            // The character Enter produces is dropped so it never reaches the edit.
            if (wParam == L'\r')
                return 0;
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT Win32MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // This message number is only known at run time, so it cannot be a case label; the != 0 test
    // keeps a failed registration from matching WM_NULL, which popupTrayMenuAtCursor() posts.
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        callForm(&TFrmVeskCommStartup::WMTaskbarCreated);
        return 0;
    }
    switch (message) {
        case WM_TIMER:
            // wParam is the timer id; with no handler set, timers are ignored.
            if (onTimer_)
                onTimer_(wParam);
            return 0;
        case WM_TRAYICON:
            trayMessage(lParam);
            return 0;
        case WM_RESTOREAPP:
            callForm(&TFrmVeskCommStartup::WMRestoreApp);
            return 0;
        case WM_SYSCOMMAND:
            // The form may take over the minimise; when it returns false, the default minimise
            // runs.
            if ((wParam & 0xFFF0) == SC_MINIMIZE && form_ && form_->WMSysCommandMinimise())
                return 0;
            break;
        case WM_CLOSE:
            // The close goes ahead only when the form agrees: FormClose() runs and the message
            // loop is asked to end, while the window itself is not destroyed here. Without a form,
            // a close simply quits.
            if (!form_ || form_->FormCloseQuery()) {
                if (form_)
                    form_->FormClose();
                PostQuitMessage(0);
            }
            return 0;
        case WM_QUERYENDSESSION:
            // TRUE lets the session end; the same close query as WM_CLOSE decides.
            return !form_ || form_->FormCloseQuery() ? TRUE : FALSE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE)
                callForm(&TFrmVeskCommStartup::FormActivate);
            break;
        // Posted rather than acted on now: the window is not yet visible during WM_SHOWWINDOW, so
        // WM_SHOWNFROMOUTSIDE checks IsWindowVisible once it is.
        case WM_SHOWWINDOW:
            // Put on screen by another program (a second start) even where no activation
            // follows, as under a desktop without a window manager.
            if (wParam && form_ && !form_->isVisible())
                PostMessageW(window_, WM_SHOWNFROMOUTSIDE, 0, 0);
            break;
        case WM_SHOWNFROMOUTSIDE:
            if (IsWindowVisible(window_))
                callForm(&TFrmVeskCommStartup::FormActivate);
            return 0;
        case WM_COMMAND:
            // Ids command() does not claim fall through to DefWindowProcW.
            if (command(LOWORD(wParam), HIWORD(wParam)))
                return 0;
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == pages_ && header->code == TCN_SELCHANGE)
                showPage(static_cast<int>(SendMessageW(pages_, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        // A read-only edit asks for WM_CTLCOLORSTATIC, which is how the pane gets its colours;
        // WM_CTLCOLOREDIT, relayed by the pages, gets the default.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return controlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_MEASUREITEM: {
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            // Only menu items are measured here; other owner-drawn items keep the sizes they were
            // created with.
            if (item.CtlType != ODT_MENU)
                break;
            measureMenuItem(item);
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // A status bar sets no control type of its own: its handle tells it apart first.
            if (item.hwndItem == statusBar_)
                drawStatusField(item);
            else if (item.CtlType == ODT_MENU)
                drawMenuItem(item);
            else
                drawButton(item);
            return TRUE;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window_, &paint);
            // Only body_ is painted, white with an etched edge; the status bar strip below keeps
            // the class background.
            FillRect(dc, &body_, whiteBrush_);
            RECT edge = body_;
            DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
            EndPaint(window_, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Returns true for every id it owns, even when the notification is ignored, so those never reach
// DefWindowProcW. Example: id 1123 gives offset 23, row 2 and part 3, so a click on it is a browse
// click.
bool Win32MainWindow::command(int id, int code) {
    if (id >= IdRowBase && id < IdRowBase + 10 * static_cast<int>(kCompanionCount)) {
        const int offset = id - IdRowBase;
        const auto which = static_cast<CompanionId>(offset / 10);
        if (offset % 10 == kRowBrowse && code == BN_CLICKED && form_)
            form_->browseForPath(which);
        if (offset % 10 == kRowDefaultPath && code == BN_CLICKED && form_)
            form_->useStationFolderPath(which);
        return true;
    }
    if (id == IdPane) {
        if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
            // The pane turns white while it has the keyboard focus.
            paneFocused_ = code == EN_SETFOCUS;
            // Repaints the pane so that controlColour() switches between white and the tooltip
            // colour.
            InvalidateRect(pane_, nullptr, TRUE);
        }
        return true;
    }
    if (id == IdWeight) {
        if (code == STN_CLICKED)
            callForm(&TFrmVeskCommStartup::edt_weightValueClick);
        return true;
    }
    struct Route {
        int id;
        void (TFrmVeskCommStartup::*handler)();
    };
    // Menu items and buttons share this table, since both arrive as WM_COMMAND.
    static constexpr Route kRoutes[] = {
        {IdMenuShow, &TFrmVeskCommStartup::N1Click},
        {IdMenuHide, &TFrmVeskCommStartup::N2Click},
        {IdMenuExit, &TFrmVeskCommStartup::N3Click},
        {IdTestComm, &TFrmVeskCommStartup::BtnTestCommClick},
        {IdOpenComm, &TFrmVeskCommStartup::BtnOpenCommClick},
        {IdCloseComm, &TFrmVeskCommStartup::BtnCloseCommClick},
        {IdMIni, &TFrmVeskCommStartup::BtnMIniClick},
        {IdSaveAutoConfig, &TFrmVeskCommStartup::BtnSaveAutoConfigClick},
        {IdStartupFolder, &TFrmVeskCommStartup::SpeedButton2Click},
    };
    for (const Route& route : kRoutes) {
        if (route.id == id) {
            if (code == BN_CLICKED)  // menu items report 0, like BN_CLICKED
                callForm(route.handler);
            return true;
        }
    }
    return false;
}

// Sets the text and background colours and returns the background brush. The pane is white while
// focused and tooltip-coloured otherwise. The weight panel and overlay use the button face with
// the weight colour or black text. Other statics and buttons use red, blue or the window text
// colour.
LRESULT Win32MainWindow::controlColour(HDC dc, HWND control) {
    if (control == pane_) {
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        SetBkColor(dc, paneFocused_ ? kWhite : GetSysColor(COLOR_INFOBK));
        return reinterpret_cast<LRESULT>(paneFocused_ ? whiteBrush_ : infoBrush_);
    }
    if (control == weightValue_ || control == overlay_) {
        SetTextColor(dc, control == weightValue_ ? weightColour_ : kBlack);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    if (control == commEnable_)
        text = kRed;
    else if (control == commTimer_)
        text = kBlue;
    // Every row's path label is blue.
    for (const PathRow& r : rows_) {
        if (control == r.label)
            text = kBlue;
    }
    // On the pages' own face, which group boxes also paint inside their frames.
    SetTextColor(dc, text);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void Win32MainWindow::drawButton(const DRAWITEMSTRUCT& item) {
    RECT box = item.rcItem;
    // A pressed button draws its frame sunken and shifts its caption one pixel down and right.
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    DrawFrameControl(item.hDC, &box, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    if (pushed)
        OffsetRect(&box, 1, 1);
    const auto colour = static_cast<COLORREF>(GetWindowLongPtrW(item.hwndItem, GWLP_USERDATA));
    // A disabled button ignores its own colour and uses the grey text colour.
    SetTextColor(item.hDC, disabled ? GetSysColor(COLOR_GRAYTEXT) : colour);
    SetBkMode(item.hDC, TRANSPARENT);
    const HGDIOBJ previous = SelectObject(item.hDC, fonts_.bold);
    const std::wstring caption = windowText(item.hwndItem);
    DrawTextW(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, previous);
    // The focus rectangle sits 4 scaled pixels inside the button's edge.
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -px(4), -px(4));
        DrawFocusRect(item.hDC, &focus);
    }
}

void Win32MainWindow::drawStatusField(const DRAWITEMSTRUCT& item) {
    // itemID is the part index; parts beyond statusTexts_ are left blank.
    if (item.itemID >= statusTexts_.size())
        return;
    const std::wstring& text = statusTexts_[item.itemID];
    RECT box = item.rcItem;
    InflateRect(&box, -px(2), 0);
    // The time field, part 1, is red and the contact field, part 2, is right-aligned; text too
    // long for its part ends in an ellipsis.
    SetTextColor(item.hDC, item.itemID == 1 ? kRed : GetSysColor(COLOR_BTNTEXT));
    SetBkMode(item.hDC, TRANSPARENT);
    const HGDIOBJ previous = SelectObject(item.hDC, fonts_.status);
    const UINT align = item.itemID == 2 ? DT_RIGHT : DT_LEFT;
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &box,
              align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(item.hDC, previous);
}

void Win32MainWindow::measureMenuItem(MEASUREITEMSTRUCT& item) const {
    const auto* entry = reinterpret_cast<const MenuItem*>(item.itemData);
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, fonts_.menu);
    SIZE text{};
    GetTextExtentPoint32W(screen, entry->text, static_cast<int>(wcslen(entry->text)), &text);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    // Width is the text plus the left margin kept for a check mark and 16 more on the right;
    // height is the taller of the text extent and the font's line height, plus 8.
    item.itemWidth = static_cast<UINT>(text.cx + px(kMenuTextLeft) + px(16));
    item.itemHeight = static_cast<UINT>(std::max<LONG>(text.cy, lineHeight(fonts_.menu)) + px(8));
}

void Win32MainWindow::drawMenuItem(const DRAWITEMSTRUCT& item) const {
    const auto* entry = reinterpret_cast<const MenuItem*>(item.itemData);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // Selected items take the highlight colours and others the menu colours, so mouse and keyboard
    // selection both show.
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    SetBkMode(item.hDC, TRANSPARENT);
    const HGDIOBJ previous = SelectObject(item.hDC, fonts_.menu);
    RECT box = item.rcItem;
    box.left += px(kMenuTextLeft);
    DrawTextW(item.hDC, entry->text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, previous);
}

void Win32MainWindow::trayMessage(LPARAM lParam) {
    if (!form_)
        return;
    // The mouse message arrives in the low word of lParam; anything other than these three reaches
    // the form as Other.
    switch (LOWORD(lParam)) {
        case WM_LBUTTONDOWN:
            form_->WMTrayIcon(TrayMouse::LeftDown);
            break;
        case WM_LBUTTONDBLCLK:
            form_->WMTrayIcon(TrayMouse::LeftDoubleClick);
            break;
        case WM_RBUTTONDOWN:
            form_->WMTrayIcon(TrayMouse::RightDown);
            break;
        default:
            form_->WMTrayIcon(TrayMouse::Other);
            break;
    }
}

// UpdateWindow paints at once instead of waiting for the message loop, since the thread may be
// busy right after a setter.
void Win32MainWindow::repaintNow(HWND control) const {
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
}

void Win32MainWindow::setVersionText(const std::string& text) {
    statusTexts_[0] = L"版本 " + win32::toWide(text);
    repaintNow(statusBar_);
}

void Win32MainWindow::setStatusTime(const std::string& text) {
    statusTexts_[1] = L"上次更新时间为" + win32::toWide(text);
    repaintNow(statusBar_);
}

void Win32MainWindow::setWeightCaption(const std::string& caption) {
    SetWindowTextW(weightValue_, win32::toWide(caption).c_str());
    repaintNow(weightValue_);
}

void Win32MainWindow::setWeightColour(std::uint32_t colour) {
    weightColour_ = static_cast<COLORREF>(colour);
    repaintNow(weightValue_);
}

void Win32MainWindow::paneInsertTop(const std::string& line) {
    const std::wstring text = win32::toWide(line);
    // The newest line goes on top with its line break after it, and only the very first line gets
    // none. Example: inserting a and then bc gives bc\r\na, with lengths {2, 1}.
    const std::wstring inserted = paneLineLengths_.empty() ? text : text + L"\r\n";
    SendMessageW(pane_, EM_SETSEL, 0, 0);
    SendMessageW(pane_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(inserted.c_str()));
    // paneLineLengths_ holds each line's length without its break, newest first.
    paneLineLengths_.insert(paneLineLengths_.begin(), static_cast<int>(text.size()));
    SendMessageW(pane_, EM_SETSEL, 0, 0);
    SendMessageW(pane_, EM_SCROLLCARET, 0, 0);
}

void Win32MainWindow::paneRemoveOldest(int count) {
    if (count <= 0)
        return;
    const auto lines = static_cast<int>(paneLineLengths_.size());
    // Removing every line clears the whole text, since the newest line has no break in front of it
    // to take along.
    if (count >= lines) {
        SetWindowTextW(pane_, L"");
        paneLineLengths_.clear();
        repaintNow(pane_);
        return;
    }
    // Each removed line goes with the line break in front of it. Lines are counted here, not
    // by the control, which counts the wrapped screen lines.
    const auto firstGone = paneLineLengths_.end() - count;
    // Example: with text bc\r\na (5 characters) and lengths {2, 1}, removing 1 line gives 1 + 2 =
    // 3, so characters 2 to 5 go and bc stays.
    const int removed = std::accumulate(firstGone, paneLineLengths_.end(), 0) + 2 * count;
    const int total = GetWindowTextLengthW(pane_);
    SendMessageW(pane_, EM_SETSEL, static_cast<WPARAM>(total - removed),
                 static_cast<LPARAM>(total));
    SendMessageW(pane_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    paneLineLengths_.erase(firstGone, paneLineLengths_.end());
    // The caret goes back to the top so the newest line stays in view.
    SendMessageW(pane_, EM_SETSEL, 0, 0);
    SendMessageW(pane_, EM_SCROLLCARET, 0, 0);
    repaintNow(pane_);
}

void Win32MainWindow::setOverlayText(const std::string& text) {
    SetWindowTextW(overlay_, win32::toWide(text).c_str());
    repaintNow(overlay_);
}

void Win32MainWindow::setOverlayVisible(bool visible) {
    if (visible) {
        // HWND_TOP puts the overlay above the pages, which are its siblings, and shows it without
        // taking the focus.
        SetWindowPos(overlay_, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        repaintNow(overlay_);
        return;
    }
    ShowWindow(overlay_, SW_HIDE);
    // The thread may block right after this; what lay under the notice is painted now.
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32MainWindow::setOpenCommButton(const std::string& caption, bool enabled) {
    SetWindowTextW(btnOpenComm_, win32::toWide(caption).c_str());
    EnableWindow(btnOpenComm_, enabled ? TRUE : FALSE);
    repaintNow(btnOpenComm_);
}

void Win32MainWindow::setCloseCommEnabled(bool enabled) {
    EnableWindow(btnCloseComm_, enabled ? TRUE : FALSE);
    repaintNow(btnCloseComm_);
}

void Win32MainWindow::selectActivityPage() {
    showPage(0);
}

AutoStartPage Win32MainWindow::readSettingsPage() const {
    AutoStartPage page;
    page.commEnable = checked(commEnable_);
    page.commTimer = checked(commTimer_);
    // The companion table names the AutoStartPage fields through member pointers, so every row is
    // read the same way; fillSettingsPage() writes them back in the same pattern.
    for (const CompanionProgram& program : kCompanionPrograms) {
        page.*program.enabled = checked(row(program.id).enable);
        page.*program.path = pathEditText(program.id);
    }
    return page;
}

void Win32MainWindow::fillSettingsPage(const AutoStartPage& page) {
    setChecked(commEnable_, page.commEnable);
    setChecked(commTimer_, page.commTimer);
    for (const CompanionProgram& program : kCompanionPrograms) {
        setChecked(row(program.id).enable, page.*program.enabled);
        setPathEditText(program.id, page.*program.path);
    }
}

void Win32MainWindow::setPathEditText(CompanionId id, const std::string& text) {
    SetWindowTextW(row(id).edit, win32::toWide(text).c_str());
}

std::string Win32MainWindow::pathEditText(CompanionId id) const {
    return win32::fromWide(windowText(row(id).edit));
}

void Win32MainWindow::showMessageBox(const std::string& text) {
    // Owned by the window when it is on screen; on its own (with a taskbar button) otherwise.
    HWND owner = IsWindowVisible(window_) ? window_ : nullptr;
    MessageBoxW(owner, win32::toWide(text).c_str(), kApplicationTitle, MB_OK | MB_SETFOREGROUND);
}

std::optional<std::string> Win32MainWindow::browseForFile() {
    // Starts from the last file chosen, in a buffer of 32768 characters padded with nulls.
    std::wstring file = openDialogFile_;
    file.resize(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // The programs the supervisor starts inherit its current folder: browsing must not move it.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    // A cancel, a failure or an empty name returns nothing and keeps the previous choice.
    if (!GetOpenFileNameW(&dialog) || file[0] == L'\0')
        return std::nullopt;
    // c_str() stops at the first null, which drops the padding.
    openDialogFile_ = file.c_str();
    return win32::fromWide(openDialogFile_);
}

void Win32MainWindow::showWindow() {
    // The owner is shown before the main window and hidden after it, so the taskbar button comes
    // and goes with the window.
    ShowWindow(application_, SW_SHOW);
    ShowWindow(window_, SW_SHOW);
}

void Win32MainWindow::hideWindow() {
    ShowWindow(window_, SW_HIDE);
    ShowWindow(application_, SW_HIDE);
}

void Win32MainWindow::bringToFront() {
    // Bringing forward never puts a hidden window on screen.
    if (!IsWindowVisible(window_))
        return;
    BringWindowToTop(window_);
    SetForegroundWindow(window_);
}

void Win32MainWindow::restoreWindow() {
    // Both windows are checked, since either one may be the minimised one.
    if (IsIconic(application_))
        ShowWindow(application_, SW_RESTORE);
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
}

bool Win32MainWindow::isMinimised() const {
    return IsIconic(application_) || IsIconic(window_);
}

bool Win32MainWindow::isOnScreen() const {
    return IsWindowVisible(window_) != FALSE;
}

void Win32MainWindow::disableCloseBox() {
    // Greys the close item of the system menu, which greys the caption's close box too.
    EnableMenuItem(GetSystemMenu(window_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

bool Win32MainWindow::addTrayIcon() {
    // Marked as added before the call and whatever its result, so the destructor will try to
    // remove it.
    trayIconAdded_ = true;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = kTrayIconId;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // Mouse activity on the icon comes back to window_ as WM_TRAYICON, which trayMessage()
    // handles.
    icon.uCallbackMessage = WM_TRAYICON;
    icon.hIcon = smallIcon_;
    // The tip is cut to fit szTip and stays terminated by the zeroed struct.
    wcsncpy(icon.szTip, kTrayTip, std::size(icon.szTip) - 1);
    return Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
}

bool Win32MainWindow::removeTrayIcon() {
    trayIconAdded_ = false;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = kTrayIconId;
    return Shell_NotifyIconW(NIM_DELETE, &icon) != FALSE;
}

void Win32MainWindow::popupTrayMenuAtCursor() {
    POINT cursor{};
    GetCursorPos(&cursor);
    // Without the foreground the menu would stay open when the operator clicks elsewhere.
    SetForegroundWindow(window_);
    // The chosen item arrives as WM_COMMAND on window_, where command() routes it through kRoutes.
    TrackPopupMenu(trayMenu_, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window_, nullptr);
    // Posts an empty message once the menu closes, as is commonly done after a tray menu.
    PostMessageW(window_, WM_NULL, 0, 0);
}

void Win32MainWindow::quitApplication() {
    // Only posts the quit; the loop ends once it reaches that message.
    PostQuitMessage(0);
}

}  // namespace vesk
