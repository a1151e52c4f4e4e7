// The Windows ports that the shared tests cannot reach: the named-mutex instance lock and the
// shell's folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"

namespace vesk {
namespace {

// A name no other test or station copy uses.
std::string uniqueLockName() {
    return "维斯地磅服务-test-" + std::to_string(std::random_device{}());
}

TEST(InstanceLock, OneHolderAtATimeAndFreeAgainWhenItLetsGo) {
    const std::string name = uniqueLockName();
    {
        const auto first = takeInstanceLock(name);
        ASSERT_EQ(first->state(), InstanceLockState::Acquired) << first->error();
        EXPECT_EQ(takeInstanceLock(name)->state(), InstanceLockState::HeldByAnother);
        EXPECT_EQ(takeInstanceLock(name)->state(), InstanceLockState::HeldByAnother)
            << "a refused attempt must not leave the name taken";
    }
    EXPECT_EQ(takeInstanceLock(name)->state(), InstanceLockState::Acquired);
}

TEST(InstanceLock, ANameTheSystemRefusesIsUnavailableWithAReason) {
    // A backslash makes the name a kernel object path, and this namespace does not exist.
    const auto lock = takeInstanceLock("NoSuchNamespace\\维斯地磅服务");
    EXPECT_EQ(lock->state(), InstanceLockState::Unavailable);
    EXPECT_FALSE(lock->error().empty());
}

TEST(ShellFolders, StartupAndRuntimeFoldersExist) {
    EXPECT_TRUE(folderExists(allUsersStartupFolder())) << allUsersStartupFolder();
    const std::string runtime = userRuntimeFolder();
    EXPECT_TRUE(folderExists(runtime)) << runtime;
    EXPECT_EQ(fileNameOf(runtime), "veskCommStartup");
}

TEST(ShellFolders, TheExecutableFolderHoldsThisProgram) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring name = std::wstring(module).substr(std::wstring(module).rfind(L'\\') + 1);
    EXPECT_TRUE(fileExists(joinPath(executableFolder(), std::string(name.begin(), name.end()))));
}

}  // namespace
}  // namespace vesk
