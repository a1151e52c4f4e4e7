/*
 * Exercises AppendFile, which opens a file for appending and creates it when missing, reporting
 * which happened. It tracks the file's size, can truncate back to an earlier length, and reports
 * each step's success as a bool.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/AppendFile.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(AppendFile, AppendsToAnExistingFileAndCutsBackToALength) {
    TempDir dir;
    const std::string path = dir.file("log.txt");
    writeFile(path, "kept\r\n");
    {
        AppendFile file(path);
        ASSERT_TRUE(file.isOpen());
        EXPECT_FALSE(file.createdNow());
        // "kept\r\n" is 6 bytes, and appending the 11 bytes of "cut mid-way" gives 17; truncating
        // to 6 drops them before the whole line goes on.
        EXPECT_EQ(file.size(), 6u);
        EXPECT_TRUE(file.appendWhole("cut mid-way"));
        EXPECT_EQ(file.size(), 17u);
        EXPECT_TRUE(file.truncateTo(6));
        EXPECT_TRUE(file.appendWhole("whole\r\n"));
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(readFile(path), "kept\r\nwhole\r\n");
}

TEST(AppendFile, CreatesAMissingFileAndSaysSo) {
    TempDir dir;
    const std::string path = dir.file("new.txt");
    AppendFile file(path);
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(file.createdNow());
    EXPECT_TRUE(file.appendWhole("first\r\n"));
    EXPECT_TRUE(file.close());
    // A second close on an already closed file reports false.
    EXPECT_FALSE(file.close());
    EXPECT_EQ(readFile(path), "first\r\n");

    // A missing parent folder is not created, so the file stays closed and appends fail.
    AppendFile inMissingFolder(dir.file("no such folder/log.txt"));
    EXPECT_FALSE(inMissingFolder.isOpen());
    EXPECT_FALSE(inMissingFolder.appendWhole("lost"));
}

}  // namespace
}  // namespace vesk
