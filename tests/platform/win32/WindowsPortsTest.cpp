// The Windows ports that the shared tests cannot reach: the named-mutex instance lock and the
// shell's folders.
#include <windows.h>
// windows.h first: the security descriptor text functions need its types.
#include <sddl.h>

#include <gtest/gtest.h>

#include <objbase.h>

#include <random>
#include <string>
#include <thread>

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/Processes.h"
#include "platform/win32/WideText.h"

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

// The name held by an object that lets nobody open it, as an elevated copy's mutex looks to an
// ordinary one. The program must still run: the station is never left without a supervisor.
TEST(InstanceLock, ANameThatMayNotBeOpenedLeavesTheProgramRunningAsTheFirstCopy) {
    const std::string name = uniqueLockName();
    PSECURITY_DESCRIPTOR denyEveryone = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(D;;GA;;;WD)", SDDL_REVISION_1, &denyEveryone, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, denyEveryone, FALSE};
    const HANDLE holder = CreateMutexW(&attributes, TRUE, win32::toWide(name).c_str());
    LocalFree(denyEveryone);
    ASSERT_NE(holder, nullptr);
    const HANDLE opened = CreateMutexW(nullptr, TRUE, win32::toWide(name).c_str());
    const DWORD refusal = GetLastError();
    if (opened != nullptr) {
        CloseHandle(opened);
        CloseHandle(holder);
        GTEST_SKIP() << "this system grants what the holder's rights deny";
    }
    ASSERT_EQ(refusal, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    const auto lock = takeInstanceLock(name);
    EXPECT_EQ(lock->state(), InstanceLockState::Unavailable);
    EXPECT_FALSE(lock->error().empty());
    CloseHandle(holder);
}

// Shell extensions are COM objects: a thread that opens something through the shell must be in
// a single-threaded apartment by then. A thread already in one cannot join the multithreaded one.
TEST(ShellOpen, PutsTheCallingThreadInASingleThreadedApartment) {
    HRESULT joinMultithreaded = S_OK;
    std::thread opener([&] {
        systemProcesses().shellOpen(joinPath(executableFolder(), "no-such-file.txt"));
        joinMultithreaded = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(joinMultithreaded))
            CoUninitialize();
    });
    opener.join();
    EXPECT_EQ(joinMultithreaded, RPC_E_CHANGED_MODE);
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
