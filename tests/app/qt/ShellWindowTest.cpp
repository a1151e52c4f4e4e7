/*
 * Qt tests that drive the shell's main window through a ShellStation harness. Each test builds a
 * fresh station with its own folder and optional ini files, then starts it with a tray or, with
 * start(false), without one. The checks look up widgets by object name and compare pane lines
 * (newest first, behind a timestamp prefix), log lines, timer states and the process requests the
 * station records. ModalAnswerer captures or answers modal boxes and dialogs. Second-instance
 * requests travel over an InstanceChannel socket in the station folder.
 */
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>

#include "ShellTestSupport.h"
#include "app/StationVersion.h"
#include "app/qt/InstanceChannel.h"
#include "autorun/UnitAutoRunConfig.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

using namespace vesk;
using namespace vesk::test;

namespace {

const QString kTitle = QString::fromUtf8(VESK_APPLICATION_TITLE);
// Tests filter log lines for the part shared by kOpenedLine and kActivatedLine to count how often
// a first show was logged; the trailing space is part of the logged text.
const QString kOpenedLine = QString::fromUtf8("显示定时服务 --- 首次打开窗体 ");
const QString kActivatedLine = QString::fromUtf8("显示定时服务 --- 首次激活窗体 ");

// Builds the text ModalAnswerer records for a message box, which is the window title and the
// message joined by "|".
QString box(const char* text) {
    return kTitle + QStringLiteral("|") + QString::fromUtf8(text);
}

// The expected texts are Chinese literals in UTF-8 source, so each one goes through fromUtf8
// rather than the locale codec.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// QTEST_MAIN runs the private slots in declaration order on one QApplication. The start-up error
// box test depends on that order, because it leaves a running main loop behind for the tests that
// follow.
class ShellWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void startUpFillsTheWindowAndLeavesItHidden() {
        ShellStation station;
        // CRLF line ends and the blanks around NginxPath test how the config is read: the path
        // must come out trimmed in the edit, as the check on it shows.
        writeFile(station.folder.file("bin/AutoRunConfig.ini"),
                  "[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\n"
                  "[nginx]\r\nNginxEnable=1\r\nNginxPath=  /opt/nginx/nginx  \r\n");
        // With a tray available, start-up leaves the window in the tray, so the tray icon is the
        // only visible surface.
        station.start();
        MainWindow& window = station.window();

        QVERIFY(!window.isVisible());
        QVERIFY(!station.form().isVisible());
        QVERIFY(window.trayIcon()->isVisible());
        QCOMPARE(window.trayIcon()->toolTip(), u("【地磅启动服务】"));
        QCOMPARE(window.windowTitle(), u("地磅启动服务"));
        QCOMPARE(window.size(), QSize(1016, 737));
        // Equal minimum and maximum sizes make the window non-resizable, and with no title bar
        // buttons allowed, only the tray and BtnMIni show or hide it.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint)));

        QCOMPARE(station.child<QLabel>("RzFieldStatus1")->text(), u("版本 " VESK_BUILD_TEXT));
        QCOMPARE(station.child<QLabel>("RzFieldStatus2")->text(),
                 u("上次更新时间为 2024-09-14 08:05  软件打开时间"));
        QCOMPARE(window.weightPanel()->text(), u("0 Kg"));
        QCOMPARE(window.pages()->currentIndex(), 0);
        // Pane lines are newest first, so the config-read report was written before the report
        // that the timer started.
        QCOMPARE(station.paneLines(),
                 QStringList({u("24-09-14 08:05:03 开启定时服务！重启成功！需30秒 "),
                              u("24-09-14 08:05:03 " VESK_BUILD_TEXT
                                "读取配置成功 - Nginx 等需要开机自启动!")}));
        const auto* openComm = station.child<QPushButton>("BtnOpenComm");
        QCOMPARE(openComm->text(), u("定时服务已启动"));
        QVERIFY(!openComm->isEnabled());
        // Only the minute timer runs after start-up; the weight timer stays off here, with the
        // weight program unchecked in the config.
        QVERIFY(station.shell->minuteTimer().enabled());
        QVERIFY(!station.shell->weightTimer().enabled());

        QVERIFY(station.child<QCheckBox>("edt_commEnable")->isChecked());
        QVERIFY(station.child<QCheckBox>("edt_commTimer")->isChecked());
        QVERIFY(station.child<QCheckBox>("edt_nginxEnable")->isChecked());
        QCOMPARE(station.child<QLineEdit>("edt_nginxPath")->text(), u("/opt/nginx/nginx"));
        QVERIFY(!station.child<QCheckBox>("edt_autoWeightEnable")->isChecked());

        QVERIFY(station.logLines().contains(u("启动定时服务 --- 30秒 ")));
        // A hidden start logs the timer start but not the first-open line, since nothing has been
        // shown yet.
        QVERIFY(!station.logLines().contains(kOpenedLine));
    }

    void withoutATrayTheWindowStaysReachable() {
        ShellStation station;
        // Passing false starts without a tray, so the window must show at once or nothing would
        // reach it.
        station.start(false);
        QVERIFY(station.window().isVisible());
        const QStringList log = station.logLines();
        // The missing tray is reported exactly once, and showing the window is the last thing
        // logged.
        QVERIFY(log.filter(u("系统托盘不可用")).size() == 1);
        QCOMPARE(log.last(), kOpenedLine);
    }

    void trayMouseFollowsTheShowAndHideRules() {
        ShellStation station;
        station.start();
        MainWindow& window = station.window();
        QSystemTrayIcon* tray = window.trayIcon();

        // Emitting activated directly stands in for real mouse input on the tray icon; each call
        // is handled synchronously.
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window.isVisible());
        QVERIFY(station.form().isVisible());
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!window.isVisible());
        QVERIFY(!station.form().isVisible());
        // A double click arrives as a press first: hidden, then shown again.
        emit tray->activated(QSystemTrayIcon::Trigger);
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window.isVisible());
        // A middle click is ignored, so the window stays as it was.
        emit tray->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(window.isVisible());

        emit tray->activated(QSystemTrayIcon::Context);
        // The context menu pops up through the event loop, so QTRY waits for it; closing it must
        // leave the window untouched.
        QTRY_VERIFY(window.trayMenu()->isVisible());
        window.trayMenu()->close();
        QVERIFY(window.isVisible());

        station.click("BtnMIni");
        QVERIFY(!window.isVisible());
        // Several shows in this test, yet only one first-open line: later shows log nothing.
        QCOMPARE(station.logLines().filter(u("首次")), QStringList{kOpenedLine});
    }

    void trayMenuShowsAndHides() {
        ShellStation station;
        station.start();
        MainWindow& window = station.window();
        QList<QAction*> items = window.trayMenu()->actions();
        // The order matters elsewhere: other tests trigger action 2 as Exit.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->text(), u("显示主界面"));
        QCOMPARE(items[1]->text(), u("隐藏主界面"));
        QCOMPARE(items[2]->text(), u("退出"));

        items[0]->trigger();
        QVERIFY(window.isVisible());
        items[1]->trigger();
        QVERIFY(!window.isVisible());
        items[0]->trigger();
        QVERIFY(window.isVisible());
        // Only the first show is logged.
        QCOMPARE(station.logLines().filter(u("首次")), QStringList{kOpenedLine});
    }

    void secondStartActivationWritesBothFirstShowLines() {
        ShellStation station;
        station.start();
        InstanceChannel channel;
        // The socket lives in the station folder, so parallel or leftover runs do not collide on
        // one name.
        const QString socket = QString::fromStdString(station.folder.file("s.socket"));
        QVERIFY(channel.listen(socket));
        // serve hooks the shell to the channel; requests are handled from the event loop, hence
        // the QTRY checks after each send.
        station.shell->serve(channel);

        QVERIFY(InstanceChannel::send(socket, InstanceChannel::kActivate));
        QTRY_VERIFY(station.window().isVisible());
        // Log lines are in write order, so the activation line is logged before the first-open
        // line.
        QTRY_COMPARE(station.logLines().filter(u("首次")),
                     QStringList({kActivatedLine, kOpenedLine}));
        QVERIFY(station.form().isVisible());

        // Later activations from outside write nothing more.
        station.click("BtnMIni");
        QVERIFY(InstanceChannel::send(socket, InstanceChannel::kActivate));
        QTRY_VERIFY(station.window().isVisible());
        // A second activation after hiding logs no more first-show lines; the count stays at two.
        QCOMPARE(station.logLines().filter(u("首次")).size(), 2);
    }

    void restoreRequestBringsForwardButNeverShowsAHiddenWindow() {
        ShellStation station;
        station.start();
        MainWindow& window = station.window();
        InstanceChannel channel;
        const QString socket = QString::fromStdString(station.folder.file("s.socket"));
        QVERIFY(channel.listen(socket));
        station.shell->serve(channel);

        QVERIFY(InstanceChannel::send(socket, InstanceChannel::kRestore));
        // There is nothing to wait for with QTRY when the expected result is no change, so a fixed
        // wait lets the request arrive and be handled first.
        QTest::qWait(100);
        QVERIFY(!window.isVisible());
        QVERIFY(station.logLines().filter(u("首次")).isEmpty());

        // Shown behind another program's window: the request brings it forward.
        station.form().N1Click();
        QWidget other;
        other.show();
        other.activateWindow();
        // Another top-level window takes activation first, so the restore request has something to
        // take it back from.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(InstanceChannel::send(socket, InstanceChannel::kRestore));
        QTRY_VERIFY(window.isActiveWindow());
    }

    void minimiseAndCloseRetreatToTheTray() {
        ShellStation station;
        station.start();
        MainWindow& window = station.window();
        station.form().N1Click();
        // The tray icon is hidden on purpose so the checks can show that retreating to the tray
        // shows it again.
        window.trayIcon()->hide();

        window.showMinimized();
        QTRY_VERIFY(!window.isVisible());
        // A minimise request ends with the window hidden and not minimised, so a later show brings
        // it back at normal size.
        QVERIFY(!window.isMinimized());
        QVERIFY(window.trayIcon()->isVisible());
        QVERIFY(!station.form().isVisible());

        station.form().N1Click();
        window.trayIcon()->hide();
        // close() returns false because the close was refused; the window still hides and the tray
        // comes back.
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(window.trayIcon()->isVisible());
        // A refused close leaves the form's own flag alone, and supervision goes on.
        QVERIFY(station.form().isVisible());
        QVERIFY(station.shell->minuteTimer().enabled());
        QVERIFY(!station.logLines().contains(u("关闭定时服务 --- 30秒 ")));
    }

    void exitAsksNothingAndLogsNothing() {
        ShellStation station;
        // An empty quit handler keeps the test process alive, so the exit path is observed through
        // the ended event loop alone.
        station.window().setQuitHandler({});
        station.start();
        station.form().N1Click();
        const QStringList before = station.logLines();

        ModalAnswerer boxes;
        // Exit is triggered from inside the event loop, which is where the tray menu runs in use.
        QTimer::singleShot(0, [&] { station.window().trayMenu()->actions().at(2)->trigger(); });
        // If Exit failed to end the loop, this guard ends it with 1 after ten seconds, so the test
        // fails instead of hanging.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);

        QVERIFY(boxes.messages().isEmpty());
        QVERIFY(station.form().isExiting());
        QVERIFY(!station.window().trayIcon()->isVisible());
        QVERIFY(!station.shell->minuteTimer().enabled());
        QVERIFY(!station.shell->weightTimer().enabled());
        // After Exit the global configuration is gone, and no companion program was launched.
        QVERIFY(!AutoRunConfig);
        QVERIFY(station.processes.launched.empty());
        // The window is left as it was: no close, so no closing line either.
        QVERIFY(station.window().isVisible());
        QCOMPARE(station.logLines(), before);
    }

    // The start-up sequence's error box runs a loop of its own before the main one begins; an
    // Exit chosen from the tray meanwhile must still end the run.
    void exitFromTheStartUpErrorBoxEndsTheRun() {
        ShellStation station;
        station.window().setQuitHandler({});
        station.start();
        // This zero-delay timer fires inside the message box's own loop, which is the start-up
        // error box case being tested.
        QTimer::singleShot(0, [&] { station.window().trayMenu()->actions().at(2)->trigger(); });
        station.window().showMessageBox("start-up failed");
        // The Exit chosen during the box has already marked the form as exiting before the main
        // loop starts.
        QVERIFY(station.form().isExiting());

        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        // A five second guard makes a run that ignores the earlier Exit return 1 rather than hang.
        guard.start(5000);
        const int code = station.shell->run();
        // Until a main loop has run, Qt ends every later loop at once (the next tests' boxes).
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        QCOMPARE(code, 0);
    }

    void paneKeepsNewestFirstAndCutsBackTo201() {
        ShellStation station;
        station.start();
        const int startLines = station.window().pane()->document()->blockCount();
        // The loop starts at the existing line count, so the start-up reports are counted toward
        // the 500.
        for (int i = startLines; i < 500; ++i)
            station.form().ShowMsg("line " + std::to_string(i));
        QCOMPARE(station.window().pane()->document()->blockCount(), 500);

        station.form().ShowMsg("newest");
        const QStringList lines = station.paneLines();
        QCOMPARE(lines.size(), 201);
        QCOMPARE(lines.first(), u("24-09-14 08:05:03 newest"));
        QCOMPARE(lines.last(), u("24-09-14 08:05:03 line 300"));
    }

    void paneTurnsWhiteWhileFocused() {
        ShellStation station;
        // Without a tray the window is visible from the start and can be activated for focus
        // tests.
        station.start(false);
        MainWindow& window = station.window();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPlainTextEdit* pane = window.pane();
        QWidget* button = station.child<QPushButton>("BtnTestComm");
        // The unfocused pane uses the application palette's tooltip background colour; focus turns
        // it white and losing focus restores it.
        const QColor idle = QApplication::palette().color(QPalette::ToolTipBase);
        QCOMPARE(pane->palette().color(QPalette::Base), idle);
        pane->setFocus();
        // Focus changes arrive as events, so the colour is polled until it changes.
        QTRY_COMPARE(pane->palette().color(QPalette::Base), QColor(Qt::white));
        button->setFocus();
        QTRY_COMPARE(pane->palette().color(QPalette::Base), idle);
    }

    void weightPanelAndStartupFolderOpenFolders() {
        ShellStation station;
        const bool configHomeSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        // XDG_CONFIG_HOME is redirected into the station folder, so the start-up folder resolves
        // to config/autostart there and the real user setting is not touched.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(station.folder.file("config")));
        station.start();
        QTest::mouseClick(station.window().weightPanel(), Qt::LeftButton);
        station.click("SpeedButton2");
        // The variable is restored whether it was set before or not, so later tests see the
        // environment they started with.
        if (configHomeSet)
            qputenv("XDG_CONFIG_HOME", configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        // The weight panel opens the debug log folder and SpeedButton2 opens the start-up folder,
        // in that click order.
        QCOMPARE(station.processes.opened,
                 (std::vector<std::string>{station.folder.file("Log/Debug"),
                                           station.folder.file("config/autostart")}));
    }

    // Each case starts from a configuration with everything off and paths "before", and the
    // page as the operator left it; the first failing check ends the Save.
    void saveChecksInOrderAndTakesOverUpToTheFailure() {
        // Ties each page row's checkbox and edit names to pointers-to-member into TAutoRunConfig,
        // so one loop can fill and check all six rows.
        struct Row {
            const char* check;
            const char* edit;
            bool TAutoRunConfig::*enable;
            std::string TAutoRunConfig::*path;
        };
        // Rows are in the order Save checks them; takenOver counts rows from the top of this
        // table.
        const Row rows[] = {
            {"edt_autoWeightEnable", "edt_autoWeightPath", &TAutoRunConfig::autoWeightEnable,
             &TAutoRunConfig::autoWeightPath},
            {"edt_autoDoorEnable", "edt_autoDoorPath", &TAutoRunConfig::autoDoorEnable,
             &TAutoRunConfig::autoDoorPath},
            {"edt_monitorCentorEnable", "edt_monitorCentorPath",
             &TAutoRunConfig::monitorCentorEnable, &TAutoRunConfig::monitorCentorPath},
            {"edt_autoBeltEnable", "edt_autoBeltPath", &TAutoRunConfig::autoBeltEnable,
             &TAutoRunConfig::autoBeltPath},
            {"edt_nginxEnable", "edt_nginxPath", &TAutoRunConfig::nginxEnable,
             &TAutoRunConfig::nginxPath},
            {"edt_carCameraEnable", "edt_carCameraPath", &TAutoRunConfig::carCameraEnable,
             &TAutoRunConfig::carCameraPath},
        };
        // One Save attempt: the page as set before the click and the box and take-over the click
        // should produce.
        struct Case {
            const char* name;
            bool commExeThere;
            bool commEnable;
            // Per row in configuration order: unchecked, or checked with this edit text
            // ("@" stands for an existing file of the station).
            std::vector<std::pair<bool, const char*>> page;
            const char* message;  // nullptr: the Save goes through
            int takenOver;        // rows taken over before the failure (-1: not even switches)
        };
        // Worked example for "nginx missing file": rows 0 to 3 pass (unchecked rows need no file),
        // row 4 fails on /no/nginx, so takenOver is 4 and rows 4 and 5 keep "before". A folder
        // such as /tmp fails with the same message as a missing file. With veskComm.exe absent,
        // Save stops before even the switches, hence -1.
        const Case cases[] = {
            {"comm service missing", false, true, {{true, "@"}}, "veskComm不存在！", -1},
            {"weight blank",
             true,
             true,
             {{true, "   "}},
             "计量服务(veskAutoWeight)自启动，绝对路径不能为空！",
             0},
            {"door missing file",
             true,
             false,
             {{true, "@"}, {true, "/no/such.exe"}},
             "门禁服务(veskAutoDoor)自启动，绝对路径不存在！错误",
             1},
            {"nginx missing file",
             true,
             false,
             {{false, ""},
              {true, "@"},
              {false, "junk"},
              {true, "@"},
              {true, "/no/nginx"},
              {true, "@"}},
             "nginx自启动，绝对路径不存在！错误",
             4},
            {"camera blank",
             true,
             false,
             {{false, ""}, {false, ""}, {false, ""}, {false, ""}, {false, ""}, {true, ""}},
             "抓拍服务自启动，绝对路径不能为空！",
             5},
            {"monitor is a folder",
             true,
             false,
             {{false, ""}, {false, ""}, {true, "/tmp"}},
             "监控中心服务(veskMonitorCentor)自启动，绝对路径不存在！错误",
             2},
            {"unchecked rows take any path",
             true,
             false,
             {{false, "  /wrong/path  "}, {false, ""}, {false, "x"}},
             nullptr,
             6},
            {"everything valid",
             true,
             true,
             {{true, "@"}, {true, "@"}, {true, "@"}, {true, "@"}, {true, "@"}, {true, "@"}},
             nullptr,
             6},
        };

        for (const Case& c : cases) {
            // Each case gets its own station, so no configuration or file carries over from the
            // case before.
            ShellStation station;
            const std::string existing = station.folder.file("programs/app.exe");
            writeFile(existing, "x");
            // The comm executable is checked first; cases without it fail before any row is looked
            // at.
            if (c.commExeThere)
                writeFile(station.folder.file("veskComm.exe"), "x");
            station.start();
            // AutoRunConfig is the global configuration start() creates; the test edits it in
            // place.
            TAutoRunConfig& config = *AutoRunConfig;
            // Seeding every path with "before" shows which rows a failing Save overwrote and which
            // it left alone.
            for (const Row& row : rows)
                config.*row.path = "before";

            station.child<QCheckBox>("edt_commEnable")->setChecked(c.commEnable);
            station.child<QCheckBox>("edt_commTimer")->setChecked(true);
            std::vector<std::string> typed;
            for (std::size_t i = 0; i < std::size(rows); ++i) {
                // Rows past the case's list are unchecked with empty text.
                const bool checked = i < c.page.size() && c.page[i].first;
                std::string text = i < c.page.size() ? c.page[i].second : "";
                if (text == "@")
                    text = "  " + existing + " ";
                typed.push_back(text);
                station.child<QCheckBox>(rows[i].check)->setChecked(checked);
                station.child<QLineEdit>(rows[i].edit)->setText(QString::fromStdString(text));
            }

            ModalAnswerer boxes;
            station.click("BtnSaveAutoConfig");

            const QByteArray label = c.name;
            QCOMPARE(boxes.messages(), c.message ? QStringList{box(c.message)} : QStringList{});
            // commTimer was checked on the page, so it reaches the configuration only if the
            // switches were taken over at all.
            QCOMPARE(config.commTimer, c.takenOver >= 0);
            QCOMPARE(config.commEnable, c.takenOver >= 0 && c.commEnable);
            for (std::size_t i = 0; i < std::size(rows); ++i) {
                // Rows above the failing one are copied; a copied row's enable flag follows its
                // checkbox and its path is the trimmed edit text.
                const bool takenOver = static_cast<int>(i) < c.takenOver;
                const bool checked = i < c.page.size() && c.page[i].first;
                QVERIFY2(config.*rows[i].enable == (takenOver && checked), label);
                const std::string expected = takenOver ? trimText(typed[i]) : "before";
                QVERIFY2(config.*rows[i].path == expected, label + " " + rows[i].edit);
                // The edits keep what the operator typed, blanks included.
                QCOMPARE(station.child<QLineEdit>(rows[i].edit)->text().toStdString(), typed[i]);
            }
            // The ini file is written only when every check passes.
            const bool saved = c.message == nullptr;
            QVERIFY2(fileExists(config.iniPath()) == saved, label);
            // Pane lines start with an 18-character timestamp and space, which mid(18) removes
            // before the success text is checked.
            const QString top = station.paneLines().first().mid(18);
            QVERIFY2(top.startsWith(u("更新配置成功")) == saved, label);
        }
    }

    void saveSummarisesWhatIsMonitored() {
        ShellStation station;
        const std::string program = station.folder.file("w.exe");
        writeFile(program, "x");
        station.start();
        station.child<QCheckBox>("edt_autoWeightEnable")->setChecked(true);
        station.child<QLineEdit>("edt_autoWeightPath")->setText(QString::fromStdString(program));
        station.child<QCheckBox>("edt_nginxEnable")->setChecked(true);
        station.child<QLineEdit>("edt_nginxPath")->setText(QString::fromStdString(program));
        station.click("BtnSaveAutoConfig");
        // The summary names only the checked programs, in row order, joined by commas.
        QCOMPARE(station.paneLines().first(),
                 u("24-09-14 08:05:03 更新配置成功计量服务(veskAutoWeight),Nginx 等实时监控服务!"));

        station.child<QCheckBox>("edt_autoWeightEnable")->setChecked(false);
        station.child<QCheckBox>("edt_nginxEnable")->setChecked(false);
        station.click("BtnSaveAutoConfig");
        QCOMPARE(station.paneLines().first(), u("24-09-14 08:05:03 更新配置成功"));
        // With nothing checked, only the success text is written; the log gets the same text
        // without the pane's timestamp.
        QCOMPARE(station.logLines().last(), u("更新配置成功"));
    }

    void saveThatCannotWriteSaysSoAndNamesTheFile() {
        ShellStation station;
        station.start();
        // A folder where the file belongs: no write can succeed, whoever runs the test.
        QVERIFY(forceFolders(AutoRunConfig->iniPath()));
        station.click("BtnSaveAutoConfig");
        const QString top = station.paneLines().first();
        QVERIFY2(!top.contains(u("更新配置成功")), qPrintable(top));
        QVERIFY2(top.contains(u("更新配置失败")), qPrintable(top));
        // The failure report includes the ini path, so the operator can find the file that could
        // not be written.
        QVERIFY2(top.contains(QString::fromStdString(AutoRunConfig->iniPath())), qPrintable(top));
    }

    // Each row names a default-path button, the edit it fills and the program name the edit should
    // end with.
    void defaultPathButtonsFillTheirEdit_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("file");
        QTest::newRow("weight") << "BtnWeight"
                                << "edt_autoWeightPath"
                                << "veskAutoWeight.exe";
        QTest::newRow("door") << "BtnDoor"
                              << "edt_autoDoorPath"
                              << "veskAutoDoor.exe";
        QTest::newRow("monitor") << "BtnMonitorCentor"
                                 << "edt_monitorCentorPath"
                                 << "veskMonitorCentor.exe";
        QTest::newRow("belt") << "BtnBelt"
                              << "edt_autoBeltPath"
                              << "veskAutoBelt.exe";
    }

    void defaultPathButtonsFillTheirEdit() {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, file);
        ShellStation station;
        // The site's prefix never counts here: the program's own folder does.
        writeFile(station.folder.file("bin/FormLayout.ini"),
                  "[FRMVESKCOMMSTARTUP]\r\nVPB_PREFIXPATH=/elsewhere/\r\n");
        station.start();
        auto* check = station.child<QCheckBox>("edt_autoWeightEnable");
        station.click(button.toUtf8().constData());
        QCOMPARE(station.child<QLineEdit>(edit.toUtf8().constData())->text(),
                 QString::fromStdString(station.folder.file(file.toStdString())));
        // A default-path button fills the path only; it does not tick the row's checkbox.
        QVERIFY(!check->isChecked());
    }

    void browseFillsTheEditOrKeepsItWhenCancelled() {
        ShellStation station;
        station.start();
        const std::string chosen = station.folder.file("tools/nginx.exe");
        writeFile(chosen, "x");
        auto* nginx = station.child<QLineEdit>("edt_nginxPath");
        auto* camera = station.child<QLineEdit>("edt_carCameraPath");
        nginx->setText(u("old"));
        camera->setText(u("keep me"));

        QString openedOn;
        {
            // ModalAnswerer calls back with the open dialog; accept is invoked through the
            // meta-object system because the dialog runs its own modal loop.
            ModalAnswerer answer([&](QWidget* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                files->selectFile(QString::fromStdString(chosen));
                QMetaObject::invokeMethod(files, "accept");
            });
            station.click("edt_nginxPathBtn");
        }
        QCOMPARE(nginx->text(), QString::fromStdString(chosen));

        {
            ModalAnswerer answer([&](QWidget* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                // The directory is read before rejecting, to see where the shared dialog opened.
                openedOn = files->directory().absolutePath();
                files->reject();
            });
            station.click("edt_carCameraPathBtn");
        }
        // A cancelled dialog leaves the edit text as it was.
        QCOMPARE(camera->text(), u("keep me"));
        // One dialog serves every row, so it opens where the last choice was made.
        QCOMPARE(openedOn, QString::fromStdString(station.folder.file("tools")));
        // Browsing changes only the edit; the configuration stays untouched until a Save.
        QVERIFY(!AutoRunConfig->nginxEnable);
        QVERIFY(AutoRunConfig->nginxPath.empty());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets, tray and dialogs need; the moc include is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ShellWindowTest)
#include "ShellWindowTest.moc"
