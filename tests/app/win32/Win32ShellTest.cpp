#include <gtest/gtest.h>

#include <windows.h>
// windows.h first: the common controls header needs its types.
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/UFrmVeskCommStartup.h"
#include "app/win32/Win32EventPump.h"
#include "app/win32/Win32MainWindow.h"
#include "platform/FileSystem.h"
#include "platform/win32/WideText.h"
#include "support/FakeClock.h"
#include "support/FormFakes.h"

namespace vesk::test {
namespace {

std::string textOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return win32::fromWide(text);
}

struct PaneCase {
    const char* name;
    std::vector<std::string> reports;  // oldest first
    int removeOldest;
    std::string expected;  // the pane's text, newest first
};

void PrintTo(const PaneCase& paneCase, std::ostream* out) {
    *out << paneCase.name;
}

class Win32PaneTest : public testing::TestWithParam<PaneCase> {};

// The pane counts lines itself: the control counts wrapped screen lines, and UTF-8 bytes are not
// the control's characters, so a wrong count cuts into a kept line or leaves part of a gone one.
TEST_P(Win32PaneTest, KeepsTheNewestLinesOnTopAndCutsWholeOldOnes) {
    Win32MainWindow window(GetModuleHandleW(nullptr));
    for (const std::string& report : GetParam().reports)
        window.paneInsertTop(report);
    window.paneRemoveOldest(GetParam().removeOldest);
    EXPECT_EQ(textOf(window.paneControl()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32PaneTest,
    testing::Values(PaneCase{"OneOldLineGoes", {"a", "bb", "ccc"}, 1, "ccc\r\nbb"},
                    PaneCase{"ChineseLinesCountInCharacters", {"一二三", "x", "四五"}, 2, "四五"},
                    PaneCase{"MoreThanHeldEmptiesThePane", {"l1", "l2"}, 5, ""},
                    PaneCase{"AnEmptyReportIsALine", {"", "末行"}, 0, "末行\r\n"},
                    PaneCase{"LongLinesThatWrapStillCountOnce",
                             {std::string(300, 'w'), "地磅服务" + std::string(250, 'v'), "新"},
                             1,
                             "新\r\n地磅服务" + std::string(250, 'v')}),
    [](const testing::TestParamInfo<PaneCase>& caseInfo) { return caseInfo.param.name; });

TEST(Win32PaneAfterCutTest, NewReportsLandOnTopOfWhatTheCutKept) {
    Win32MainWindow window(GetModuleHandleW(nullptr));
    for (const char* report : {"1", "22", "333", "4444"})
        window.paneInsertTop(report);
    window.paneRemoveOldest(2);
    window.paneInsertTop("五");
    window.paneRemoveOldest(1);
    EXPECT_EQ(textOf(window.paneControl()), "五\r\n4444");
}

TEST(Win32SettingsPageTest, EveryRowReadsBackWhatItWasFilledWith) {
    Win32MainWindow window(GetModuleHandleW(nullptr));
    AutoStartPage filled;
    filled.commEnable = true;
    filled.commTimer = false;
    bool enable = true;
    int n = 0;
    for (const CompanionProgram& row : kCompanionPrograms) {
        filled.*row.enabled = enable;
        filled.*row.path = "D:\\站点" + std::to_string(++n) + "\\prog.exe";
        enable = !enable;
    }
    window.fillSettingsPage(filled);

    const AutoStartPage read = window.readSettingsPage();
    EXPECT_EQ(read.commEnable, filled.commEnable);
    EXPECT_EQ(read.commTimer, filled.commTimer);
    for (const CompanionProgram& row : kCompanionPrograms) {
        EXPECT_EQ(read.*row.enabled, filled.*row.enabled) << filled.*row.path;
        EXPECT_EQ(read.*row.path, filled.*row.path);
        EXPECT_EQ(window.pathEditText(row.id), filled.*row.path);
    }

    window.setPathEditText(CompanionId::Nginx, "  C:\\nginx\\nginx.exe ");
    EXPECT_EQ(window.readSettingsPage().nginxPath, "  C:\\nginx\\nginx.exe ");
}

struct ChildSearch {
    std::string text;
    HWND found = nullptr;
};

// A named function, not a lambda: on x86 the callback must use the system's calling convention.
BOOL CALLBACK matchChildText(HWND child, LPARAM data) {
    auto& wanted = *reinterpret_cast<ChildSearch*>(data);
    if (textOf(child) != wanted.text)
        return TRUE;
    wanted.found = child;
    return FALSE;
}

HWND childWithText(HWND parent, const std::string& text) {
    ChildSearch search{text};
    EnumChildWindows(parent, matchChildText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Each default-path button reaches the form through its control id and fills its own row only.
TEST(Win32SettingsPageTest, EachDefaultPathButtonFillsItsOwnRow) {
    Win32MainWindow window(GetModuleHandleW(nullptr));
    FakeTimer minuteTimer;
    FakeTimer weightTimer;
    FakePump pump;
    FakeProcesses processes;
    ScriptedHttp http;
    FakeClock clock;
    const std::string station = "C:\\站点";
    TFrmVeskCommStartup form(
        FormPorts{window, minuteTimer, weightTimer, pump, processes, http, clock, station});
    window.attach(form);

    struct Case {
        const char* caption;
        CompanionId row;
        const char* exeName;
    };
    const Case cases[] = {
        {"同计量", CompanionId::AutoWeight, "veskAutoWeight.exe"},
        {"同门禁", CompanionId::AutoDoor, "veskAutoDoor.exe"},
        {"同监控厅", CompanionId::MonitorCentor, "veskMonitorCentor.exe"},
        {"同流量秤", CompanionId::AutoBelt, "veskAutoBelt.exe"},
    };
    for (const Case& c : cases) {
        const HWND button = childWithText(window.handle(), c.caption);
        ASSERT_NE(button, nullptr) << c.caption;
        std::vector<std::string> before;
        for (const CompanionProgram& program : kCompanionPrograms)
            before.push_back(window.pathEditText(program.id));

        SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));

        for (const CompanionProgram& program : kCompanionPrograms) {
            const auto index = static_cast<std::size_t>(program.id);
            const std::string expected =
                program.id == c.row ? joinPath(station, c.exeName) : before[index];
            EXPECT_EQ(window.pathEditText(program.id), expected) << c.caption;
        }
    }
}

TEST(Win32MainWindowTest, LetsTheRestoreRequestAndTheNewTaskbarsNoticeThroughFromBelow) {
    Win32MainWindow window(GetModuleHandleW(nullptr));
    EXPECT_TRUE(window.outsideMessagesAllowed());
}

// A fallback face for Chinese is taller than the size asked of it: the fields must take the
// line as the system lays it out, or the bottom of every glyph is cut off.
TEST(Win32MainWindowTest, StatusFieldsHoldAWholeLineOfTheirType) {
    Win32MainWindow window(GetModuleHandleW(nullptr));
    const HDC dc = GetDC(window.statusBar());
    const HGDIOBJ previous = SelectObject(
        dc, reinterpret_cast<HFONT>(SendMessageW(window.statusBar(), WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window.statusBar(), dc);
    for (WPARAM part = 0; part < 3; ++part) {
        RECT field{};
        ASSERT_TRUE(
            SendMessageW(window.statusBar(), SB_GETRECT, part, reinterpret_cast<LPARAM>(&field)));
        EXPECT_GE(field.bottom - field.top, metrics.tmHeight + metrics.tmExternalLeading)
            << "field " << part;
    }
}

// A window that notes the messages it is sent, for the pump tests.
class MessageProbe {
  public:
    static constexpr UINT kPing = WM_APP + 7;

    MessageProbe() {
        WNDCLASSW probeClass{};
        probeClass.lpfnWndProc = proc;
        probeClass.hInstance = GetModuleHandleW(nullptr);
        probeClass.lpszClassName = L"VeskPumpProbe";
        RegisterClassW(&probeClass);
        window_ = CreateWindowW(L"VeskPumpProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~MessageProbe() { DestroyWindow(window_); }

    HWND window() const { return window_; }
    std::atomic<int> pings{0};

  private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kPing) {
            if (auto* self =
                    reinterpret_cast<MessageProbe*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                ++self->pings;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
};

// Runs a plain message loop, as any other loop of the thread (a tray menu's) would, until done
// is set or the time has passed.
void loopUntil(const bool& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    MSG message;
    while (!done && std::chrono::steady_clock::now() < end) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            Sleep(1);
        }
    }
}

// Nothing waits for the work: the call returns while it runs, and its follow-up comes back to
// this thread through whichever loop runs next.
TEST(Win32EventPumpTest, TheFollowUpComesBackThroughAnyLoopAfterTheWork) {
    Win32EventPump pump;
    std::atomic<bool> release{false};
    DWORD workThread = 0;
    DWORD followUpThread = 0;
    bool followedUp = false;
    pump.runInBackground(
        [&] {
            workThread = GetCurrentThreadId();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!release && std::chrono::steady_clock::now() < end)
                Sleep(1);
        },
        [&] {
            followUpThread = GetCurrentThreadId();
            followedUp = true;
        });
    EXPECT_FALSE(followedUp);
    release = true;
    loopUntil(followedUp);
    EXPECT_TRUE(followedUp);
    EXPECT_NE(workThread, GetCurrentThreadId());
    EXPECT_EQ(followUpThread, GetCurrentThreadId());
}

TEST(Win32EventPumpTest, AFailureOfTheWorkStillBringsTheFollowUp) {
    Win32EventPump pump;
    bool followedUp = false;
    pump.runInBackground([] { throw std::runtime_error("no reply"); }, [&] { followedUp = true; });
    loopUntil(followedUp);
    EXPECT_TRUE(followedUp);
}

// Exit does not wait for an exchange: a follow-up that comes after the pump is gone never runs.
TEST(Win32EventPumpTest, AFollowUpAfterThePumpIsGoneNeverRuns) {
    bool followedUp = false;
    std::atomic<bool> workDone{false};
    {
        Win32EventPump pump;
        pump.runInBackground(
            [&] {
                Sleep(50);
                workDone = true;
            },
            [&] { followedUp = true; });
    }
    const bool never = false;
    while (!workDone)
        Sleep(1);
    Sleep(20);
    loopUntil(never, std::chrono::milliseconds(200));
    EXPECT_FALSE(followedUp);
}

// A tick that starts a read while the tray menu is open must leave the menu its clicks: the
// read's message processing takes nothing but painting.
TEST(Win32EventPumpTest, ProcessingMessagesLeavesInputAndCommandsQueued) {
    MessageProbe probe;
    Win32EventPump pump;
    PostMessageW(probe.window(), MessageProbe::kPing, 0, 0);
    PostMessageW(probe.window(), WM_LBUTTONUP, 0, 0);
    PostQuitMessage(3);
    pump.processMessages();
    EXPECT_EQ(probe.pings, 0);
    MSG message{};
    EXPECT_TRUE(PeekMessageW(&message, probe.window(), WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
    ASSERT_TRUE(PeekMessageW(&message, probe.window(), MessageProbe::kPing, MessageProbe::kPing,
                             PM_REMOVE));
}

}  // namespace
}  // namespace vesk::test
