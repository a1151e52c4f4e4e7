/*
 * Builds the Qt main window of the weighbridge start-up shell and wires it to the toolkit-free
 * form. The window is a fixed-size frame with two tabs: an activity pane over a bottom bar of
 * buttons, and a settings page of companion-program path rows. It also has a status bar, a centred
 * "please wait" overlay and a tray icon with a three-item menu. The window keeps no rules of its
 * own. attach stores a TFrmVeskCommStartup pointer, and connectToForm sends buttons, menu items
 * and tray activations to that form's handlers, which do nothing until a form is attached. The
 * form drives the window back through the setters and window controls further down, such as
 * captions, colours, pane lines, overlay, button states, the settings page, show and hide, tray
 * and quit. The constructor must build every widget before attach, because connectToForm looks up
 * the tray menu's actions by their position.
 */
#include "app/qt/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/UFrmVeskCommStartup.h"
#include "app/qt/StationFonts.h"

namespace vesk {

namespace {

// The body frame takes the client height minus this, and the status bar fills the strip left at
// the bottom.
constexpr int kStatusBarHeight = 19;
constexpr int kBottomBarHeight = 100;
constexpr int kSettingsFontPx = 15;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The value is read as red in the low byte, green in the next and blue in the third; the top byte
// is ignored. For example, 0x0000FF gives QColor(255, 0, 0), which is red, and 0xFF0000 gives
// blue.
QColor fromWindowsColour(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Sets all three text roles, so one call colours a label, a button or an edit alike. Disabled
// button text is lightened to 160 percent, so a disabled red button still reads as red, only
// paler.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colour.lighter(160));
    widget->setPalette(palette);
}

// The parent widget owns the button. The caption is bold in the station font at the given pixel
// size and drawn in the given colour.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QColor colour,
                        int pixelSize) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setFont(stationFont(pixelSize, true));
    setTextColour(button, colour);
    return button;
}

// A drawn icon, so the program needs no image files beside it.
QIcon makeStationIcon() {
    // A 64 by 64 transparent pixmap holding a blue rounded square with a 2 px margin and a white
    // glyph centred on it. buildTray reuses it through windowIcon().
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 90, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(2, 2, 60, 60, 12, 12);
    painter.setPen(Qt::white);
    painter.setFont(stationFont(44, true));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8("磅"));
    return QIcon(pixmap);
}

}  // namespace

// The base handling runs first, then clicked is emitted on the press itself rather than on
// release. Each press of a double click therefore emits it again.
void ClickablePanel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    emit clicked();
}

// Build order matters. buildOverlay sizes and parents itself on body_, and buildTray takes the
// icon set a few lines above.
MainWindow::MainWindow() {
    setObjectName(QStringLiteral("FrmVeskCommStartup"));
    setWindowTitle(QString::fromUtf8("地磅启动服务"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Child widgets are placed at absolute coordinates, so the client area must keep exactly this
    // size.
    setFixedSize(kClientWidth, kClientHeight);
    setFont(stationFont(20));
    setWindowIcon(makeStationIcon());
    // Centres the window on the primary screen's available area. The window keeps its default
    // place when no screen is reported.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    buildBody();
    buildStatusBar();
    buildOverlay();
    buildTray();
}

// Hides the tray icon when the window is destroyed, so it does not stay in the tray after the
// program ends.
MainWindow::~MainWindow() {
    if (tray_)
        tray_->hide();
}

void MainWindow::buildBody() {
    body_ = new QFrame(this);
    body_->setObjectName(QStringLiteral("PnlBody"));
    body_->setGeometry(0, 0, kClientWidth, kClientHeight - kStatusBarHeight);
    body_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    body_->setAutoFillBackground(true);
    QPalette white = body_->palette();
    white.setColor(QPalette::Window, Qt::white);
    body_->setPalette(white);

    pages_ = new QTabWidget(body_);
    pages_->setObjectName(QStringLiteral("RzPageControl1"));
    // Shrunk by one pixel on each side so the tabs sit inside the body's sunken box frame.
    pages_->setGeometry(body_->contentsRect().adjusted(1, 1, -1, -1));
    // Kept so selectActivityPage can switch back to this tab later.
    activityPage_ = buildActivityPage();
    pages_->addTab(activityPage_, QString::fromUtf8("首页日志"));
    pages_->addTab(buildSettingsPage(), QString::fromUtf8("开机自启动"));
}

QWidget* MainWindow::buildActivityPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pane_ = new QPlainTextEdit(page);
    pane_->setObjectName(QStringLiteral("edt_memo"));
    pane_->setReadOnly(true);
    pane_->setUndoRedoEnabled(false);
    pane_->setFont(stationFont(20, true));
    pane_->setFocusPolicy(Qt::StrongFocus);
    // eventFilter watches the pane's focus changes to swap its background colour. The next call
    // sets the unfocused colour to start with.
    pane_->installEventFilter(this);
    setPaneFocused(false);
    // The stretch factor lets the pane take all the height the 100 px bar leaves free.
    column->addWidget(pane_, 1);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("PnlBottom"));
    bar->setFixedHeight(kBottomBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    weightValue_ = new ClickablePanel(QStringLiteral("0 Kg"), bar);
    weightValue_->setObjectName(QStringLiteral("edt_weightValue"));
    weightValue_->setFixedSize(143, kBottomBarHeight);
    weightValue_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    weightValue_->setAlignment(Qt::AlignCenter);
    weightValue_->setFont(stationFont(22, true));
    weightValue_->setCursor(Qt::PointingHandCursor);
    setTextColour(weightValue_, Qt::black);
    row->addWidget(weightValue_);

    btnTestComm_ = makeButton(bar, "BtnTestComm", "地磅服务重启", Qt::blue, 20);
    btnTestComm_->setFixedSize(170, 57);
    // Starts disabled with a "started" caption. setOpenCommButton later changes the caption and
    // the enabled state together.
    btnOpenComm_ = makeButton(bar, "BtnOpenComm", "定时服务已启动", Qt::red, 20);
    btnOpenComm_->setFixedSize(180, 57);
    btnOpenComm_->setEnabled(false);
    btnCloseComm_ = makeButton(bar, "BtnCloseComm", "手工关闭服务veskComm", Qt::red, 20);
    btnCloseComm_->setFixedSize(250, 57);
    row->addWidget(btnTestComm_);
    row->addWidget(btnOpenComm_);
    row->addWidget(btnCloseComm_);
    // The stretch pushes the right-hand panel to the bar's far edge.
    row->addStretch(1);

    auto* rightPanel = new QFrame(bar);
    rightPanel->setObjectName(QStringLiteral("PnlMIni"));
    rightPanel->setFixedSize(160, kBottomBarHeight);
    btnMIni_ = makeButton(rightPanel, "BtnMIni", "右下角图标", Qt::black, 20);
    // Centred inside its fixed 160 by 100 panel: 10 + 140 + 10 across and 21 + 57 + 22 down.
    btnMIni_->setGeometry(10, 21, 140, 57);
    row->addWidget(rightPanel);

    column->addWidget(bar);
    return page;
}

// Walks kCompanionPrograms in table order and builds rows only for programs whose place belongs to
// the given group box.
void MainWindow::addPathRows(QGroupBox* group, SettingsRowPlace::Group which) {
    for (const CompanionProgram& program : kCompanionPrograms) {
        if (program.place.group == which)
            addPathRow(group, program);
    }
}

void MainWindow::addPathRow(QGroupBox* group, const CompanionProgram& program) {
    // The created widgets are stored in the PathRow that row(id) returns, so later lookups by id
    // reach them.
    PathRow& r = row(program.id);
    const QString base = QString::fromUtf8(program.controlName);
    const int top = program.place.top;
    r.enable = new QCheckBox(QString::fromUtf8(program.enableCaption), group);
    r.enable->setObjectName(base + QStringLiteral("Enable"));
    r.enable->setGeometry(program.place.checkLeft, top + 4, program.place.checkWidth, 20);

    r.label = new QLabel(QString::fromUtf8(program.pathCaption), group);
    r.label->setObjectName(base + QStringLiteral("PathLabel"));
    setTextColour(r.label, Qt::blue);
    // The label is as wide as its text plus 4 px and right-aligned so that it ends at x = 246,
    // just left of the edit at 250. For example, a text 80 px wide gives width 84 and left edge
    // 162.
    const int labelWidth = r.label->fontMetrics().horizontalAdvance(r.label->text()) + 4;
    r.label->setGeometry(246 - labelWidth, top, labelWidth, 27);
    r.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    constexpr int kEditWidth = 615;
    constexpr int kBrowseWidth = 40;
    r.edit = new QLineEdit(group);
    r.edit->setObjectName(base + QStringLiteral("Path"));
    // The edit and the browse button share 615 px: the edit is 575 px wide from x = 250, and the
    // button is 40 px wide from x = 825.
    r.edit->setGeometry(250, top, kEditWidth - kBrowseWidth, 27);
    r.label->setBuddy(r.edit);
    // Enter moves on to the next control, as the operator fills the rows one after the other.
    connect(r.edit, &QLineEdit::returnPressed, this, [edit = r.edit] {
        if (QWidget* next = edit->nextInFocusChain())
            next->setFocus(Qt::TabFocusReason);
    });

    r.browse = new QPushButton(QString::fromUtf8("选"), group);
    r.browse->setObjectName(base + QStringLiteral("PathBtn"));
    r.browse->setGeometry(250 + kEditWidth - kBrowseWidth, top, kBrowseWidth, 27);
    // The id is captured by value, so each button opens the browser for its own row only.
    connect(r.browse, &QPushButton::clicked, this, [this, id = program.id] {
        if (form_)
            form_->browseForPath(id);
    });
}

void MainWindow::addDefaultPathButton(QGroupBox* group, const CompanionProgram& program) {
    auto* button = new QPushButton(QString::fromUtf8(program.defaultPathButtonCaption), group);
    button->setObjectName(QString::fromUtf8(program.defaultPathButtonName));
    // Every default-path button sits at x = 890. Its top comes from the program's row place.
    button->setGeometry(890, defaultPathButtonTop(program.place), 80, 22);
    row(program.id).defaultPath = button;
}

QWidget* MainWindow::buildSettingsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    page->setFont(stationFont(kSettingsFontPx));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(page);
    auto* tools = new QGroupBox(QString::fromUtf8("工具"), top);
    tools->setObjectName(QStringLiteral("GroupBox1"));
    tools->setGeometry(30, 20, 905, 293);
    addPathRows(tools, SettingsRowPlace::Tools);
    // The top area takes the spare height, and the tools group box is placed inside it at fixed
    // coordinates.
    column->addWidget(top, 1);

    auto* weighing = new QGroupBox(QString::fromUtf8("地磅服务"), page);
    weighing->setObjectName(QStringLiteral("GroupBox2"));
    weighing->setFixedHeight(230);
    addPathRows(weighing, SettingsRowPlace::Weighing);
    // Only programs with a non-null button name get a default-path button. connectToForm skips the
    // rows left without one.
    for (const CompanionProgram& program : kCompanionPrograms) {
        if (program.defaultPathButtonName)
            addDefaultPathButton(weighing, program);
    }
    // These two check boxes are read by readSettingsPage and set by fillSettingsPage, alongside
    // the path rows.
    commEnable_ = new QCheckBox(QString::fromUtf8("地磅重量服务启动"), weighing);
    commEnable_->setObjectName(QStringLiteral("edt_commEnable"));
    commEnable_->setGeometry(40, 190, 160, 20);
    setTextColour(commEnable_, Qt::red);
    commTimer_ = new QCheckBox(QString::fromUtf8("地磅重量数值日志"), weighing);
    commTimer_->setObjectName(QStringLiteral("edt_commTimer"));
    commTimer_->setGeometry(250, 190, 160, 20);
    setTextColour(commTimer_, Qt::blue);
    column->addWidget(weighing);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("PnlSettingsBottom"));
    bar->setFixedHeight(kBottomBarHeight);
    btnSaveAutoConfig_ = makeButton(bar, "BtnSaveAutoConfig", "保存配置", Qt::blue, 20);
    btnSaveAutoConfig_->setGeometry(30, 20, 145, 57);
    speedButton2_ = makeButton(bar, "SpeedButton2", "Win10启动目录", Qt::black, 20);
    speedButton2_->setGeometry(210, 20, 150, 57);
    column->addWidget(bar);
    return page;
}

void MainWindow::buildStatusBar() {
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("RzStatusBar1"));
    statusBar_->setSizeGripEnabled(false);
    // Placed by hand at the bottom of the fixed client area, directly under body_.
    statusBar_->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    statusBar_->setFont(stationFont(13));
    versionField_ = new QLabel(QString::fromUtf8("版本 "), statusBar_);
    versionField_->setObjectName(QStringLiteral("RzFieldStatus1"));
    versionField_->setMinimumWidth(160);
    timeField_ = new QLabel(QString::fromUtf8("上次更新时间为"), statusBar_);
    timeField_->setObjectName(QStringLiteral("RzFieldStatus2"));
    setTextColour(timeField_, Qt::red);
    contactField_ = new QLabel(QString::fromUtf8("如需帮助，请联系系统管理员 "), statusBar_);
    contactField_->setObjectName(QStringLiteral("RzFieldContact"));
    contactField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar_->addWidget(versionField_);
    // The time field takes the spare width, and the contact text stays pinned on the right as a
    // permanent widget.
    statusBar_->addWidget(timeField_, 1);
    statusBar_->addPermanentWidget(contactField_);
}

void MainWindow::buildOverlay() {
    overlay_ = new QFrame(body_);
    overlay_->setObjectName(QStringLiteral("PnlShow"));
    overlay_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    overlay_->setLineWidth(2);
    overlay_->setAutoFillBackground(true);
    // A 412 by 81 panel centred in the body. It stays hidden until setOverlayVisible(true) is
    // called.
    overlay_->setGeometry((body_->width() - 412) / 2, (body_->height() - 81) / 2, 412, 81);
    overlayLabel_ = new QLabel(QString::fromUtf8("正在处理数据，请稍等......"), overlay_);
    overlayLabel_->setObjectName(QStringLiteral("LblShow"));
    overlayLabel_->setFont(stationFont(18, true));
    overlayLabel_->setAlignment(Qt::AlignCenter);
    overlayLabel_->setWordWrap(true);
    overlayLabel_->setGeometry(overlay_->contentsRect().adjusted(4, 2, -4, -2));
    overlay_->hide();
}

void MainWindow::buildTray() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TrayPopMenu"));
    trayMenu_->setFont(stationFont(16));
    // The order in which the actions are added matters: connectToForm picks them up as items 0, 1
    // and 2.
    QAction* show = trayMenu_->addAction(QString::fromUtf8("显示主界面"));
    show->setObjectName(QStringLiteral("N1"));
    QAction* hide = trayMenu_->addAction(QString::fromUtf8("隐藏主界面"));
    hide->setObjectName(QStringLiteral("N2"));
    QAction* quit = trayMenu_->addAction(QString::fromUtf8("退出"));
    quit->setObjectName(QStringLiteral("N3"));

    // Uses the window icon, so this must run after setWindowIcon. The icon is not shown until
    // addTrayIcon is called.
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setToolTip(QString::fromUtf8("【地磅启动服务】"));
}

// Until this call form_ is null, so every forwarded event, every close request and every minimise
// is dropped or refused.
void MainWindow::attach(TFrmVeskCommStartup& form) {
    form_ = &form;
    connectToForm();
}

void MainWindow::forward(QAction* item, void (TFrmVeskCommStartup::*handler)()) {
    connect(item, &QAction::triggered, this, [this, handler] { callForm(handler); });
}

void MainWindow::forward(QAbstractButton* button, void (TFrmVeskCommStartup::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { callForm(handler); });
}

// Calls the given handler through a member-function pointer, only when a form is attached.
void MainWindow::callForm(void (TFrmVeskCommStartup::*handler)()) {
    if (form_)
        (form_->*handler)();
}

void MainWindow::connectToForm() {
    const QList<QAction*> items = trayMenu_->actions();
    // Indexes 0 to 2 match the show, hide and exit actions in the order buildTray added them.
    forward(items.at(0), &TFrmVeskCommStartup::N1Click);
    forward(items.at(1), &TFrmVeskCommStartup::N2Click);
    forward(items.at(2), &TFrmVeskCommStartup::N3Click);
    connect(
        tray_, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason why) { trayActivated(static_cast<int>(why)); });
    connect(weightValue_, &ClickablePanel::clicked, this,
            [this] { callForm(&TFrmVeskCommStartup::edt_weightValueClick); });
    forward(btnTestComm_, &TFrmVeskCommStartup::BtnTestCommClick);
    forward(btnOpenComm_, &TFrmVeskCommStartup::BtnOpenCommClick);
    forward(btnCloseComm_, &TFrmVeskCommStartup::BtnCloseCommClick);
    forward(btnMIni_, &TFrmVeskCommStartup::BtnMIniClick);
    forward(btnSaveAutoConfig_, &TFrmVeskCommStartup::BtnSaveAutoConfigClick);
    forward(speedButton2_, &TFrmVeskCommStartup::SpeedButton2Click);
    // Rows without a default-path button hold a null pointer and are skipped.
    for (const CompanionProgram& program : kCompanionPrograms) {
        if (QPushButton* button = row(program.id).defaultPath)
            connect(button, &QAbstractButton::clicked, this, [this, id = program.id] {
                if (form_)
                    form_->useStationFolderPath(id);
            });
    }
}

void MainWindow::trayActivated(int reason) {
    if (!form_)
        return;
    // A single click (Trigger) maps to LeftDown and the context request to RightDown. Any other
    // reason, such as a middle click, becomes Other.
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
        case QSystemTrayIcon::Trigger:
            form_->WMTrayIcon(TrayMouse::LeftDown);
            break;
        case QSystemTrayIcon::DoubleClick:
            form_->WMTrayIcon(TrayMouse::LeftDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            form_->WMTrayIcon(TrayMouse::RightDown);
            break;
        default:
            form_->WMTrayIcon(TrayMouse::Other);
            break;
    }
}

// showNormal also clears a minimised state. raise and activateWindow then bring the window to the
// front.
void MainWindow::showFromOutside() {
    showNormal();
    raise();
    activateWindow();
}

bool MainWindow::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// The window closes only when the form agrees, and FormClose runs before the event is accepted.
// With no form attached, every close is ignored.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (form_ && form_->FormCloseQuery()) {
        form_->FormClose();
        event->accept();
        return;
    }
    event->ignore();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (!form_)
        return;
    // The minimised flag is cleared first, then the form decides what to do. The form's return
    // value is not used here.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // The window is never left minimised: it goes to the tray instead.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        form_->WMSysCommandMinimise();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        form_->FormActivate();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pane_ && event->type() == QEvent::FocusIn)
        setPaneFocused(true);
    else if (watched == pane_ && event->type() == QEvent::FocusOut)
        setPaneFocused(false);
    // Passes the event on unconsumed, so the pane still receives its own focus events.
    return QWidget::eventFilter(watched, event);
}

void MainWindow::setPaneFocused(bool focused) {
    QPalette palette = pane_->palette();
    // The unfocused background is the application's tooltip base colour. While the pane has focus
    // it turns white.
    const QColor idle = QApplication::palette().color(QPalette::ToolTipBase);
    palette.setColor(QPalette::Base, focused ? QColor(Qt::white) : idle);
    pane_->setPalette(palette);
}

void MainWindow::setVersionText(const std::string& text) {
    versionField_->setText(QString::fromUtf8("版本 ") + qs(text));
    // repaint draws at once rather than queuing a paint, so the new text shows even while the
    // caller keeps the event loop busy. The setters below do the same.
    versionField_->repaint();
}

void MainWindow::setStatusTime(const std::string& text) {
    timeField_->setText(QString::fromUtf8("上次更新时间为") + qs(text));
    timeField_->repaint();
}

void MainWindow::setWeightCaption(const std::string& caption) {
    weightValue_->setText(qs(caption));
    weightValue_->repaint();
}

void MainWindow::setWeightColour(std::uint32_t colour) {
    setTextColour(weightValue_, fromWindowsColour(colour));
    weightValue_->repaint();
}

// The newest line goes on top. The first line goes in alone, so no empty block is left behind it.
// Each later line is written at the start and followed by a block break, which pushes the old
// first line down. For example, "A" then "B" gives "B" above "A".
void MainWindow::paneInsertTop(const std::string& line) {
    QTextDocument* document = pane_->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    if (document->isEmpty()) {
        cursor.insertText(qs(line));
        return;
    }
    cursor.insertText(qs(line));
    cursor.insertBlock();
}

// Removes the count bottom blocks, which are the oldest lines. For example, with 5 blocks and
// count 2, firstGone is block 3 and blocks 0 to 2 remain. A count of zero or less does nothing,
// and a count at or above the block total clears the pane.
void MainWindow::paneRemoveOldest(int count) {
    QTextDocument* document = pane_->document();
    if (count <= 0)
        return;
    if (count >= document->blockCount()) {
        pane_->clear();
        return;
    }
    const QTextBlock firstGone = document->findBlockByNumber(document->blockCount() - count);
    QTextCursor cursor(document);
    // From the line break that ends the last kept line to the end.
    cursor.setPosition(firstGone.position() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    pane_->viewport()->repaint();
}

void MainWindow::setOverlayText(const std::string& text) {
    overlayLabel_->setText(qs(text));
    overlayLabel_->repaint();
}

void MainWindow::setOverlayVisible(bool visible) {
    overlay_->setVisible(visible);
    // Raised every time so it stays above the tabs. Hiding repaints the body so the area the
    // overlay covered is drawn again.
    overlay_->raise();
    if (visible)
        overlay_->repaint();
    else
        body_->repaint();
}

void MainWindow::setOpenCommButton(const std::string& caption, bool enabled) {
    btnOpenComm_->setText(qs(caption));
    btnOpenComm_->setEnabled(enabled);
    btnOpenComm_->repaint();
}

void MainWindow::setCloseCommEnabled(bool enabled) {
    btnCloseComm_->setEnabled(enabled);
    btnCloseComm_->repaint();
}

void MainWindow::selectActivityPage() {
    pages_->setCurrentWidget(activityPage_);
}

AutoStartPage MainWindow::readSettingsPage() const {
    AutoStartPage page;
    page.commEnable = commEnable_->isChecked();
    page.commTimer = commTimer_->isChecked();
    for (const CompanionProgram& program : kCompanionPrograms) {
        // The companion table's member pointers choose which AutoStartPage fields each row reads
        // and writes.
        page.*program.enabled = row(program.id).enable->isChecked();
        page.*program.path = pathEditText(program.id);
    }
    return page;
}

void MainWindow::fillSettingsPage(const AutoStartPage& page) {
    commEnable_->setChecked(page.commEnable);
    commTimer_->setChecked(page.commTimer);
    for (const CompanionProgram& program : kCompanionPrograms) {
        row(program.id).enable->setChecked(page.*program.enabled);
        setPathEditText(program.id, page.*program.path);
    }
}

void MainWindow::setPathEditText(CompanionId id, const std::string& text) {
    row(id).edit->setText(qs(text));
}

std::string MainWindow::pathEditText(CompanionId id) const {
    return row(id).edit->text().toStdString();
}

void MainWindow::showMessageBox(const std::string& text) {
    // A modal box: exec returns only when the operator closes it.
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), qs(text),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ShowMessage"));
    box.exec();
}

std::optional<std::string> MainWindow::browseForFile() {
    // Created on the first browse and kept as a child of the window after that.
    if (!openDialog_) {
        // One dialog for every row: it opens where the operator chose last time.
        openDialog_ = new QFileDialog(this);
        openDialog_->setObjectName(QStringLiteral("OpenDialog1"));
        openDialog_->setOption(QFileDialog::DontUseNativeDialog);
        openDialog_->setFileMode(QFileDialog::ExistingFile);
        openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    }
    if (openDialog_->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = openDialog_->selectedFiles();
    // A cancel, no selection or an empty path all give nullopt.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    // Selecting the chosen file again makes the next browse open on it.
    openDialog_->selectFile(chosen.first());
    return chosen.first().toStdString();
}

void MainWindow::showWindow() {
    show();
}

void MainWindow::hideWindow() {
    hide();
}

void MainWindow::bringToFront() {
    // Bringing forward never puts a hidden window on screen.
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void MainWindow::restoreWindow() {
    // Only a visible window that is minimised is restored. A hidden window stays hidden.
    if (isVisible() && isMinimized())
        showNormal();
}

bool MainWindow::isMinimised() const {
    return isVisible() && isMinimized();
}

bool MainWindow::isOnScreen() const {
    return isVisible();
}

void MainWindow::disableCloseBox() {
    const bool wasVisible = isVisible();
    // Changing a window flag makes Qt hide a top-level window, so it is shown again if it was on
    // screen before.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    if (wasVisible)
        show();
}

bool MainWindow::addTrayIcon() {
    // Shown even without a tray host: Qt docks it as soon as one appears.
    tray_->show();
    // The icon is shown either way. The result reports only whether a tray host exists right now.
    return trayAvailable();
}

bool MainWindow::removeTrayIcon() {
    tray_->hide();
    // Always returns true; hiding the icon has no failure case here.
    return true;
}

void MainWindow::popupTrayMenuAtCursor() {
    trayMenu_->popup(QCursor::pos());
}

void MainWindow::quitApplication() {
    // When set, the quit_ hook replaces the application exit below.
    if (quit_) {
        quit_();
        return;
    }
    // exit(), not quit(): a quit first asks every window to close, and the window is not
    // closed on the way out.
    QCoreApplication::exit(0);
}

}  // namespace vesk
