/*
 * Checks on POSIX which folder allUsersStartupFolder returns and how it creates it. Each case
 * points HOME and XDG_CONFIG_HOME at a fresh temporary home through ScopedEnv guards. The guards
 * are declared before the call and restore the variables in reverse order when the case ends.
 * permissionsOf reads back a folder's permission bits and returns 0 for a missing path or a
 * non-folder, so a folder that was never created shows up as a mismatch.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Desktop.h"
#include "support/TempDir.h"

namespace vesk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Sets an environment variable (or removes it) for one test and puts the old value back.
class ScopedEnv {
  public:
    // A variable that was unset leaves old_ empty, so the destructor removes it again instead of
    // setting it to an empty string.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return 0;
    // Masks with 07777 rather than 0777, so stray setuid, setgid or sticky bits would also break
    // the 0700 comparison.
    return info.st_mode & 07777;
}

TEST(StartupFolder, IsTheUsersOwnAutostartFolderCreatedPrivate) {
    struct Case {
        const char* what;
        std::optional<std::string> configHome;  // relative to the temporary home when set
        bool absolute;
        const char* expected;  // relative to the temporary home
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME unset", std::nullopt, false, ".config/autostart"},
        {"XDG_CONFIG_HOME empty", std::string(), false, ".config/autostart"},
        {"XDG_CONFIG_HOME relative is ignored", std::string("cfg"), false, ".config/autostart"},
        {"XDG_CONFIG_HOME absolute", std::string("elsewhere/cfg"), true, "elsewhere/cfg/autostart"},
        {"trailing slashes dropped", std::string("cfg//"), true, "cfg/autostart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        std::optional<std::string> configHome = c.configHome;
        // Absolute cases are rooted in this case's temporary home, so "elsewhere/cfg" becomes
        // <home>/elsewhere/cfg and the expected path can still be built with home.file.
        if (configHome && c.absolute)
            configHome = home.path() + "/" + *configHome;
        ScopedEnv homeVar("HOME", home.path());
        ScopedEnv configVar("XDG_CONFIG_HOME", configHome);

        const std::string folder = allUsersStartupFolder();

        EXPECT_EQ(folder, home.file(c.expected));
        EXPECT_EQ(permissionsOf(folder), 0700u);
    }
}

TEST(StartupFolder, KeepsAnExistingFolderAndWhatItHolds) {
    TempDir home;
    ScopedEnv homeVar("HOME", home.path());
    ScopedEnv configVar("XDG_CONFIG_HOME", std::nullopt);
    const std::string first = allUsersStartupFolder();
    ASSERT_EQ(permissionsOf(first), 0700u);
    // Widens the mode by hand so the second call can show that it leaves an existing folder's mode
    // alone rather than forcing it back to 0700.
    chmod(first.c_str(), 0755);
    const std::string entry = first + "/weighing.desktop";
    writeFile(entry, "[Desktop Entry]\n");

    EXPECT_EQ(allUsersStartupFolder(), first);
    EXPECT_EQ(permissionsOf(first), 0755u);
    EXPECT_EQ(readFile(entry), "[Desktop Entry]\n");
}

}  // namespace
}  // namespace vesk
