#include <windows.h>
// windows.h first: these headers need its types.
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <limits>

#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/ShellApartment.h"
#include "platform/win32/WideText.h"

namespace vesk {
namespace {

LaunchRefusal::Reason refusalReason(DWORD error) {
    using Reason = LaunchRefusal::Reason;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return Reason::NotFound;
        case ERROR_DIRECTORY:
            return Reason::NoWorkFolder;
        case ERROR_ACCESS_DENIED:
            return Reason::NoPermission;
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_NO_ASSOCIATION:
            return Reason::NotExecutable;
        case ERROR_SHARING_VIOLATION:
            return Reason::BeingWritten;
        default:
            return Reason::CannotRun;
    }
}

LaunchResult refused(DWORD error, const std::string& program, const std::string& workFolder) {
    const LaunchRefusal::Reason reason = refusalReason(error);
    const std::string& subject =
        reason == LaunchRefusal::Reason::NoWorkFolder ? workFolder : program;
    return {false, {reason, subject, win32::systemMessage(error)}};
}

// A relative program path would be looked up from the working folder; pin it to ours.
std::wstring absolutePath(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return path;
    full.resize(written);
    return full;
}

// The shell's "open", as the station's programs have always been started: a program is run,
// a folder or document opens in its usual application.
LaunchResult shellExecute(const std::string& target, const std::string& workFolder, ShowMode mode) {
    win32::enterShellApartment();
    const std::wstring file = absolutePath(win32::toWide(target));
    const std::wstring folder = win32::toWide(workFolder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error dialogs: the caller logs the reason; and the process handle is let go at once.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = mode == ShowMode::Hidden ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return refused(GetLastError(), target, workFolder);
    if (info.hProcess != nullptr)
        CloseHandle(info.hProcess);
    return {true, {}};
}

class WindowsProcesses final : public ProcessPort {
  public:
    std::vector<ProcessEntry> snapshot() override {
        std::vector<ProcessEntry> entries;
        const win32::OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot.valid())
            return entries;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry)) {
            entries.push_back(
                {static_cast<std::int64_t>(entry.th32ProcessID), win32::fromWide(entry.szExeFile)});
        }
        return entries;
    }

    bool terminate(std::int64_t id) override {
        // Id 0 is the system's idle process: never a program of the station.
        if (id <= 0 || id > std::numeric_limits<DWORD>::max())
            return false;
        const win32::OwnedHandle process(
            OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)));
        return process.valid() && TerminateProcess(process.get(), 0) != 0;
    }

    LaunchResult launch(const std::string& path, const std::string& workFolder,
                        ShowMode mode) override {
        if (path.empty())
            return {false, {LaunchRefusal::Reason::EmptyPath, {}, {}}};
        // The shell would open a folder in Explorer and call that a start.
        if (folderExists(path))
            return refused(ERROR_ACCESS_DENIED, path, workFolder);
        if (!workFolder.empty() && !folderExists(workFolder))
            return refused(ERROR_DIRECTORY, path, workFolder);
        return shellExecute(path, workFolder, mode);
    }

    LaunchResult shellOpen(const std::string& path) override {
        if (path.empty())
            return {false, {LaunchRefusal::Reason::EmptyPath, {}, {}}};
        return shellExecute(path, "", ShowMode::Normal);
    }
};

}  // namespace

ProcessPort& systemProcesses() {
    static WindowsProcesses processes;
    return processes;
}

}  // namespace vesk
