// What a rewrite does to a station file on Windows: it keeps what the installer gave it, and a
// replacement the system refuses leaves the old file as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "autorun/UnitAutoRunConfig.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/win32/WideText.h"
#include "support/FakeClock.h"
#include "support/NoProcesses.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

using test::NoProcesses;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(FileReplace, ASaveKeepsTheFilesAttributes) {
    TempDir dir;
    const std::string path = dir.file("bin/AutoRunConfig.ini");
    writeFile(path, "[veskComm]\r\nCommEnable=1\r\n");
    const std::wstring widePath = win32::toWide(path);
    ASSERT_TRUE(
        SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

    test::FakeClock clock{{2024, 9, 14, 8, 5, 9, 0}};
    NoProcesses processes;
    TAutoRunConfig config(dir.path(), clock, processes);
    config.nginxEnable = true;
    ASSERT_TRUE(config.WriteConfig(0)) << config.lastWriteError();

    EXPECT_EQ(IniFile(path).readString("nginx", "NginxEnable", ""), "1");
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
}

// A virus scanner holding the file without letting others delete it makes both the replacement
// and the plain move fail: the old file stays whole and nothing is left beside it.
TEST(FileReplace, AFileHeldByAnotherProgramIsRefusedAndKeptWhole) {
    TempDir dir;
    const std::string path = dir.file("AutoRunConfig.ini");
    const std::string original = "[veskComm]\r\nCommEnable=1\r\n";
    writeFile(path, original);
    const HANDLE held = CreateFileW(win32::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        IniFile(path).writeString("veskComm", "CommEnable", "0");
        ADD_FAILURE() << "no error while the file is held";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.path(), path);
    }
    CloseHandle(held);
    EXPECT_EQ(readFile(path), original);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace vesk
