// What a rewrite of a station file does to the file itself, seen from outside: how often the
// file is replaced, whose it stays, and what a full disk leaves behind.
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "autorun/UnitAutoRunConfig.h"
#include "platform/IniFile.h"
#include "settings/UMyUtils.h"
#include "support/FakeClock.h"
#include "support/NoProcesses.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::NoProcesses;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Counts the renames that put a file of one name into a folder, as the kernel reports them.
// The kernel folds an unread event into the one queued before it when the two look alike (the
// rename cookie aside), so creations are watched too: they keep one rename's report apart from
// the next.
class RenameCounter {
  public:
    RenameCounter(const std::string& folder, std::string name)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0)
            << std::strerror(errno);
    }
    ~RenameCounter() { close(fd_); }

    int renamesSoFar() {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t length = 0;
        while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name)
                    ++count_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count_;
    }

  private:
    int fd_;
    std::string name_;
    int count_ = 0;
};

const std::string kConfig =
    "; set up by the installer\r\n[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\n"
    "[nginx]\r\nNginxEnable=1\r\nNginxPath=C:\\nginx\\nginx.exe\r\n";

// A virus scanner may hold the file at any rename, so one change of the operator's is one
// replacement of the file, not one per key.
TEST(FileRewrite, OneSaveOrSiteSettingsChangeReplacesTheFileOnce) {
    TempDir dir;
    fs::create_directories(dir.file("bin"));
    test::FakeClock clock{{2024, 9, 14, 8, 5, 9, 0}};
    NoProcesses processes;
    InitSiteSettings(dir.path());
    const std::string configPath = dir.file("bin/AutoRunConfig.ini");
    const std::string sitePath = dir.file("bin/FormLayout.ini");
    struct Case {
        const char* what;
        std::string file;
        std::string before;  // empty: no file yet
        std::function<void()> change;
    };
    const Case cases[] = {
        {"save over a file", configPath, kConfig,
         [&] {
             TAutoRunConfig config(dir.path(), clock, processes);
             config.ReadConfig(0);
             EXPECT_TRUE(config.WriteConfig(0)) << config.lastWriteError();
         }},
        {"first save", configPath, "",
         [&] { EXPECT_TRUE(TAutoRunConfig(dir.path(), clock, processes).WriteConfig(0)); }},
        {"site key removed and section marked", sitePath,
         "[FRMVESKCOMMSTARTUP]\r\nVPB_PREFIXPATH=D:\\vesk\\\r\n",
         [] {
             std::string value;
             EXPECT_TRUE(ReadSiteValue("FrmVeskCommStartup", "vpb_prefixPath", value, 2));
         }},
    };
    for (const auto& c : cases) {
        fs::remove(c.file);
        if (!c.before.empty())
            writeFile(c.file, c.before);
        RenameCounter renames(dir.file("bin"), fs::path(c.file).filename().string());
        c.change();
        EXPECT_EQ(renames.renamesSoFar(), 1) << c.what;
    }
}

// An installer may hand the file to a service account and a group; a rewrite by the
// administrator must not take it over.
TEST(FileRewrite, TheFileKeepsItsOwnerAndMode) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the administrator can give a file to another owner";
    TempDir dir;
    const std::string path = dir.file("AutoRunConfig.ini");
    writeFile(path, kConfig);
    constexpr uid_t kOwner = 4321;
    constexpr gid_t kGroup = 4322;
    ASSERT_EQ(chown(path.c_str(), kOwner, kGroup), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    IniFile(path).writeString("veskComm", "CommTimer", "0");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, kOwner);
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(IniFile(path).readString("veskComm", "CommTimer", ""), "0");
}

// A small file system of its own, seen only by this test process (a mount namespace of its
// own), so nothing is left mounted whatever becomes of the test.
class TinyDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (unshare(CLONE_NEWNS) != 0)
            GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
        if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted)
            umount2(dir.path().c_str(), MNT_DETACH);
    }

    // Fills the disk until at most `left` bytes remain free.
    void fillLeaving(std::size_t left) {
        std::ofstream filler(dir.file("filler"), std::ios::binary);
        const std::string block(1024, 'f');
        while (fs::space(dir.path()).available > left + block.size() &&
               filler.write(block.data(), block.size()))
            filler.flush();
        filler.close();
    }

    TempDir dir;
    bool mounted = false;
};

TEST_F(TinyDisk, AFullDiskLeavesTheOldFileWhole) {
    const std::string configPath = dir.file("bin/AutoRunConfig.ini");
    fs::create_directories(dir.file("bin"));
    writeFile(configPath, kConfig);
    // Room for part of the new file only, then none at all.
    fillLeaving(8 * 1024);
    IniFile ini(configPath);
    EXPECT_THROW(ini.writeString("veskComm", "Note", std::string(32 * 1024, 'n')), IniWriteError);
    EXPECT_EQ(readFile(configPath), kConfig);

    fillLeaving(0);
    test::FakeClock clock{{2024, 9, 14, 8, 5, 9, 0}};
    NoProcesses processes;
    TAutoRunConfig config(dir.path(), clock, processes);
    config.ReadConfig(0);
    config.autoDoorEnable = true;
    config.autoDoorPath = std::string(6000, 'd');
    EXPECT_FALSE(config.WriteConfig(0));
    EXPECT_NE(config.lastWriteError().find(configPath), std::string::npos)
        << config.lastWriteError();
    EXPECT_EQ(readFile(configPath), kConfig);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("bin")), fs::directory_iterator()),
              1);  // no temporary file left behind
}

}  // namespace
}  // namespace vesk
