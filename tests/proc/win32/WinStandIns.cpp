/*
 * Windows side of the process-test helpers: places the one built helper program under any name,
 * finds live processes by their executable's path, checks and waits on one process, starts a
 * child, and ends everything running from a test folder. Processes are found through the port's
 * own snapshot. Each image path and each wanted path goes through comparable(), so both are full
 * and upper case before == or starts_with. StandInFolder's destructor runs killAll, so processes a
 * test leaves in its folder are ended and waited for.
 */
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/Processes.h"
#include "platform/win32/OwnedHandle.h"
#include "proc/StandIns.h"
#include "support/WaitFor.h"

namespace vesk::test {
namespace fs = std::filesystem;
namespace {

// Paths compare the way the file system does: full, and without regard to letter case.
std::wstring comparable(const std::wstring& path) {
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A zero length means GetFullPathNameW failed; the path is then used as given and only
    // upper-cased.
    full.resize(length == 0 ? 0 : length);
    if (full.empty())
        full = path;
    // Upper-casing in place makes later comparisons ignore letter case, so c:\Station\a.exe and
    // C:\STATION\A.EXE become equal.
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return full;
}

// Going through char8_t makes filesystem read the test's string as UTF-8 rather than in the narrow
// code page.
std::wstring widePath(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end())).wstring();
}

// Every live process with the full path of its executable.
template <typename Visit>
void forEachProcessExecutable(Visit visit) {
    for (const ProcessEntry& entry : vesk::systemProcesses().snapshot()) {
        const win32::OwnedHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(entry.id)));
        // A process that refuses limited query rights, or that ended after the snapshot, is
        // skipped rather than reported.
        if (!process.valid())
            continue;
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(process.get(), &exitCode) || exitCode != STILL_ACTIVE)
            continue;
        std::wstring image(32768, L'\0');
        DWORD length = static_cast<DWORD>(image.size());
        // length goes in as the buffer size and comes back as the number of characters written,
        // which the resize below keeps.
        if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &length))
            continue;
        image.resize(length);
        visit(entry.id, comparable(image));
    }
}

}  // namespace

// Every stand-in is the same program under another name; on Windows one copy serves for all.
std::string placeStandIn(const std::string& path, const std::string& /*builtName*/) {
    const fs::path target(std::u8string(path.begin(), path.end()));
    // overwrite_existing lets a test place the same path twice.
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(VESK_STANDIN_DIR) / "veskStandIn.exe", target,
                  fs::copy_options::overwrite_existing);
    return path;
}

std::vector<std::int64_t> processesRunning(const std::string& path) {
    const std::wstring wanted = comparable(widePath(path));
    std::vector<std::int64_t> ids;
    forEachProcessExecutable([&](std::int64_t id, const std::wstring& exe) {
        if (exe == wanted)
            ids.push_back(id);
    });
    return ids;
}

std::vector<std::int64_t> processesUnder(const std::string& folder) {
    std::wstring prefix = comparable(widePath(folder));
    // The trailing separator keeps C:\A from matching C:\AB\x.exe.
    if (!prefix.empty() && prefix.back() != L'\\')
        prefix += L'\\';
    std::vector<std::int64_t> ids;
    forEachProcessExecutable([&](std::int64_t id, const std::wstring& exe) {
        if (exe.starts_with(prefix))
            ids.push_back(id);
    });
    return ids;
}

// 'R' while the process runs, 'Z' once it has ended but is still known, '\0' when gone.
char processState(std::int64_t pid) {
    const win32::OwnedHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    // No handle, for example for an id that no process has, reads as gone.
    if (!process.valid())
        return '\0';
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode))
        return '\0';
    return exitCode == STILL_ACTIVE ? 'R' : 'Z';
}

bool waitUntilExited(std::int64_t pid) {
    const win32::OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    // A process that cannot be opened counts as already ended.
    if (!process.valid())
        return true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count();
    // Waits at most kPatience; false means the process was still running when that time ran out.
    return WaitForSingleObject(process.get(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

ProcessEntry ownProcess() {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    return {static_cast<std::int64_t>(GetCurrentProcessId()), fs::path(module).filename().string()};
}

std::int64_t idBeyondAnyProcess() {
    // One past the largest DWORD, beyond any 32-bit Windows process id.
    return std::int64_t{std::numeric_limits<DWORD>::max()} + 1;
}

// The form a program sees as its current folder is full, with the system's own letter case.
bool sameFolder(const std::string& reported, const std::string& expected) {
    // canonical makes the expected folder full; the TRUE flag makes the ordinal comparison ignore
    // case.
    const std::wstring full = fs::canonical(widePath(expected)).wstring();
    return CompareStringOrdinal(widePath(reported).c_str(), -1, full.c_str(), -1, TRUE) ==
           CSTR_EQUAL;
}

std::int64_t startChild(const std::string& path) {
    // Quotes keep a path with blanks from being split into several arguments.
    std::wstring commandLine = L"\"" + widePath(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        throw std::runtime_error("cannot start " + path);
    // Both handles are closed at once; the other helpers reopen the process by id when they need
    // it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

void reapChild(std::int64_t /*pid: Windows keeps no zombies to reap*/) {}

StandInFolder::~StandInFolder() {
    killAll();
}

void StandInFolder::killAll() const {
    for (const std::int64_t id : processesUnder(path())) {
        const win32::OwnedHandle process(
            OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)));
        if (process.valid())
            TerminateProcess(process.get(), 1);
        // Each id is waited on even when terminating failed, for up to kPatience each, so the
        // folder is left with nothing running from it unless a wait runs out.
        waitUntilExited(id);
    }
}

}  // namespace vesk::test
