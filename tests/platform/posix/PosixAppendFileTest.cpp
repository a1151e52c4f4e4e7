#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/AppendFile.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t previous_;
};

// Operators who share a station's Log folder through its group append to each other's files.
TEST(PosixAppendFile, ANewFileTakesItsModeFromTheUmask) {
    test::TempDir dir;
    const std::string path = dir.file("shared.txt");
    {
        const ScopedUmask groupWritable(002);
        AppendFile file(path);
        ASSERT_TRUE(file.createdNow());
        EXPECT_TRUE(file.close());
    }
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0664u);
}

}  // namespace
}  // namespace vesk
