// The station's other programs read and write their logs and ini files in the ANSI code page;
// on a Chinese system that is GBK (936), whatever the core keeps inside.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "log/DailyLog.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "weigh/WeightClient.h"

namespace vesk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr const char* kWeighGbk = "\xB3\xC6\xD6\xD8";  // 称重
constexpr const char* kDoneGbk = "\xCD\xEA\xB3\xC9";   // 完成
constexpr const char* kPortGbk = "\xB4\xAE\xBF\xDA";   // 串口
constexpr const char* kNameGbk = "\xC3\xFB\xB3\xC6";   // 名称

class Gbk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (GetACP() != 936)
            GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 936 (GBK)";
    }
};

// A character GBK lacks becomes the code page's default character, '?', once, and only that
// character: the rest of the text stays GBK. Text that is no UTF-8 at all converts to nothing,
// and is kept as it came where it must not be lost.
TEST_F(Gbk, TextConvertsCharacterByCharacter) {
    struct Case {
        std::string utf8;
        std::string narrow;  // empty: utf8ToNarrow refuses it
        bool roundTrips;
    };
    const std::string weigh = kWeighGbk;
    const Case cases[] = {
        {"称重", weigh, true},
        {"COM1 称重完成", "COM1 " + weigh + kDoneGbk, true},
        {"称\xF0\x9F\x98\x80重", weigh.substr(0, 2) + "?" + weigh.substr(2), false},  // an emoji
        {"\xED\x95\x9C称重", "?" + weigh, false},  // a Hangul syllable
        {"\xF0\x9F\x98\x80", "?", false},
        {"称\xE9\x87", "", false},        // truncated UTF-8
        {"\xB3\xC6\xD6\xD8", "", false},  // GBK bytes are no UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToNarrow(c.utf8), c.narrow) << c.utf8;
        if (c.roundTrips) {
            EXPECT_EQ(narrowToUtf8(c.narrow), c.utf8);
        }
        EXPECT_EQ(toNarrowKeepingBytes(c.utf8), c.narrow.empty() ? c.utf8 : c.narrow) << c.utf8;
    }
}

TEST_F(Gbk, CutsKeepWholeDoubleByteCharacters) {
    const std::string text = std::string("a") + kWeighGbk;  // a, then two two-byte characters
    EXPECT_EQ(narrowPrefixLength(text, 2), 1u);
    EXPECT_EQ(narrowPrefixLength(text, 3), 3u);
    EXPECT_EQ(narrowPrefixLength(text, 4), 3u);
    EXPECT_EQ(narrowPrefixLength(text, 9), 5u);
}

TEST_F(Gbk, ALogLineIsWrittenAsGbkBytes) {
    TempDir dir;
    static test::FakeClock clock{{2024, 9, 14, 8, 5, 3, 27}};  // the log keeps it
    InitLogPaths(dir.path(), clock);
    ASSERT_TRUE(WriteLog("称重完成", "veskCommStartup"));
    EXPECT_EQ(readFile(dir.file("Log/Debug/2024-09/veskCommStartup_20240914.txt")),
              std::string("2024-09-14 08:05:03.027 ") + kWeighGbk + kDoneGbk + "\r\n");
}

TEST_F(Gbk, ALogLineWithACharacterGbkLacksStaysGbk) {
    TempDir dir;
    static test::FakeClock clock{{2024, 9, 14, 8, 5, 3, 27}};  // the log keeps it
    InitLogPaths(dir.path(), clock);
    ASSERT_TRUE(WriteLog("称重\xF0\x9F\x98\x80完成", "veskCommStartup"));
    EXPECT_EQ(readFile(dir.file("Log/Debug/2024-09/veskCommStartup_20240914.txt")),
              std::string("2024-09-14 08:05:03.027 ") + kWeighGbk + "?" + kDoneGbk + "\r\n");
}

// The service replies in UTF-8; its text reaches the log in the code page, and stays UTF-8 in
// the core like every other text.
TEST_F(Gbk, AWeightReplyIsLoggedInGbk) {
    TempDir dir;
    static test::FakeClock clock{{2024, 9, 14, 8, 5, 3, 27}};  // the log keeps it
    InitLogPaths(dir.path(), clock);
    const HttpResponse response{200, R"({"code":1,"message":"称重失败"})", ""};
    const WeightClientReply reply = weightClientReply(response);
    EXPECT_NE(reply.text.find("称重失败"), std::string::npos) << reply.text;
    const std::string logged =
        readFile(dir.file("Log/Debug/2024-09/14/veskCommLogStartup_20240914.txt"));
    EXPECT_NE(logged.find(std::string(kWeighGbk) + "\xCA\xA7\xB0\xDC"), std::string::npos)
        << logged;
}

TEST_F(Gbk, AnIniValueIsReadFromAndWrittenAsGbk) {
    TempDir dir;
    const std::string path = dir.file("veskComm.ini");
    writeFile(path, std::string("[") + kPortGbk + "]\r\n" + kNameGbk + "=" + kWeighGbk + "\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("串口", "名称", ""), "称重");
    ini.writeString("串口", "名称", "完成");
    EXPECT_EQ(readFile(path),
              std::string("[") + kPortGbk + "]\r\n" + kNameGbk + "=" + kDoneGbk + "\r\n");

    ini.writeString("串口", "名称", "称重\xF0\x9F\x98\x80完成");
    EXPECT_EQ(readFile(path), std::string("[") + kPortGbk + "]\r\n" + kNameGbk + "=" + kWeighGbk +
                                  "?" + kDoneGbk + "\r\n");
    EXPECT_EQ(ini.readString("串口", "名称", ""), "称重?完成");
}

}  // namespace
}  // namespace vesk
