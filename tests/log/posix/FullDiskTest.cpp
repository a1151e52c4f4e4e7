/*
 * Checks on a tiny tmpfs that a log write hitting a full disk fails cleanly. The existing file
 * keeps its size, no empty file is left for a new category, and writing works again once space is
 * freed. SmallDisk mounts the tmpfs for the test and unmounts it afterwards, and the test is
 * skipped where mounting is not allowed.
 */
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "log/DailyLog.h"
#include "support/FakeClock.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 4096;

// A 64 KiB tmpfs mounted over a temporary folder for the length of a test.
class SmallDisk {
  public:
    SmallDisk() : path_(dir_.file("small")) {
        fs::create_directories(path_);
        // size=64k caps the mount. A failure is recorded rather than asserted, so that the test
        // can skip.
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0)
            error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        // Unmounts only what was mounted. MNT_DETACH lets the unmount go ahead even if something
        // below is still open.
        if (error_.empty())
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& path() const { return path_; }
    const std::string& mountError() const { return error_; }

    // Writes a file until the disk takes no more.
    void fill(const std::string& filler) const {
        std::FILE* file = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string block(kPage, 'f');
        // Unbuffered, so each fwrite reaches the disk and the loop stops at the first block that
        // does not fit. 64 blocks of 4096 bytes is the whole 64 KiB, which bounds the loop.
        std::setvbuf(file, nullptr, _IONBF, 0);
        for (int i = 0; i < 64 && std::fwrite(block.data(), 1, block.size(), file) == block.size();
             ++i) {
        }
        std::fclose(file);
    }

  private:
    test::TempDir dir_;
    std::string path_;
    std::string error_;
};

std::string fileOf(const std::string& station, const std::string& category) {
    return station + "/Log/Debug/2024-09/14/" + category + "_20240914.txt";
}

TEST(DailyLogOnAFullDisk, ALineIsWrittenWholeOrNotAtAllAndNoEmptyFileIsLeft) {
    SmallDisk disk;
    if (!disk.mountError().empty())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << disk.mountError();
    test::FakeClock clock;
    InitLogPaths(disk.path(), clock);
    // A first line that leaves ten bytes free in the file's page, so the next line is cut there.
    const std::string first(kPage - 10 - 26, 'x');
    ASSERT_TRUE(WriteLogEx(first, kWeightLogCategory, true));
    const std::string weightFile = fileOf(disk.path(), kWeightLogCategory);
    ASSERT_EQ(fs::file_size(weightFile), kPage - 10);
    const std::string filler = disk.path() + "/filler";
    disk.fill(filler);

    // This line is longer than the ten free bytes, so a partial write would show as a change in
    // the file size.
    EXPECT_FALSE(WriteLogEx("重量定时器-结束: 12.3457", kWeightLogCategory, true));
    EXPECT_EQ(fs::file_size(weightFile), kPage - 10);
    EXPECT_FALSE(WriteLogEx("重量定时器-开始: 12.3457", kWeightTimerLogCategory, true));
    EXPECT_FALSE(fs::exists(fileOf(disk.path(), kWeightTimerLogCategory)));

    fs::remove(filler);
    // Once the filler is removed, the write succeeds, and the file holds exactly the two whole
    // lines.
    EXPECT_TRUE(WriteLogEx("读取当前重量: 12.3457-08:05:03", kWeightLogCategory, true));
    const std::vector<std::string> lines = test::logTexts(disk.path(), kWeightLogCategory);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], "读取当前重量: 12.3457-08:05:03");
}

}  // namespace
}  // namespace vesk
