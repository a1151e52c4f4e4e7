#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/Win32EventPump.h"
#include "app/win32/Win32MainWindow.h"
#include "platform/win32/WideText.h"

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
    for (const AutoStartRow& row : kAutoStartRows) {
        filled.*row.enable = enable;
        filled.*row.path = "D:\\站点" + std::to_string(++n) + "\\prog.exe";
        enable = !enable;
    }
    window.fillSettingsPage(filled);

    const AutoStartPage read = window.readSettingsPage();
    EXPECT_EQ(read.commEnable, filled.commEnable);
    EXPECT_EQ(read.commTimer, filled.commTimer);
    for (const AutoStartRow& row : kAutoStartRows) {
        EXPECT_EQ(read.*row.enable, filled.*row.enable) << filled.*row.path;
        EXPECT_EQ(read.*row.path, filled.*row.path);
        EXPECT_EQ(window.pathEditText(row.edit), filled.*row.path);
    }

    window.setPathEditText(PathEdit::Nginx, "  C:\\nginx\\nginx.exe ");
    EXPECT_EQ(window.readSettingsPage().nginxPath, "  C:\\nginx\\nginx.exe ");
}

TEST(Win32MainWindowTest, LetsTheRestoreRequestAndTheNewTaskbarsNoticeThroughFromBelow) {
    Win32MainWindow window(GetModuleHandleW(nullptr));
    EXPECT_TRUE(window.outsideMessagesAllowed());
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

bool waitUntil(const std::atomic<int>& value, int atLeast) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (value < atLeast) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(Win32EventPumpTest, MessagesRunWhileTheWorkWaits) {
    MessageProbe probe;
    Win32EventPump pump;
    bool seenByWork = false;
    // The work can only finish once the window has handled a message that arrives meanwhile.
    pump.runWhilePumping([&] {
        PostMessageW(probe.window(), MessageProbe::kPing, 0, 0);
        seenByWork = waitUntil(probe.pings, 1);
    });
    EXPECT_TRUE(seenByWork);
}

TEST(Win32EventPumpTest, AQuitDuringTheWorkStillReachesTheOuterLoop) {
    Win32EventPump pump;
    PostQuitMessage(7);
    bool finished = false;
    pump.runWhilePumping([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    });
    EXPECT_TRUE(finished);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(Win32EventPumpTest, AFailureOfTheWorkReachesTheCaller) {
    Win32EventPump pump;
    EXPECT_THROW(pump.runWhilePumping([] { throw std::runtime_error("no reply"); }),
                 std::runtime_error);
}

}  // namespace
}  // namespace vesk::test
