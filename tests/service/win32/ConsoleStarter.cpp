// Stands in for a command prompt: owns a console, starts the command line it was given, and
// outlives a Ctrl+C typed into that console, so a test can see how the started program ends.
// Exits with the program's exit status.

#include <windows.h>

#include <string>

namespace {

// Like a prompt waiting for its command, this process itself ignores Ctrl+C.
BOOL WINAPI keepRunning(DWORD /*event*/) {
    return TRUE;
}

// The command line after this program's own name, as the system gave it.
std::wstring commandToRun() {
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') {
            quoted = !quoted;
        } else if (*line == L' ' && !quoted) {
            break;
        }
    }
    while (*line == L' ') {
        ++line;
    }
    return line;
}

}  // namespace

int main() {
    SetConsoleCtrlHandler(keepRunning, TRUE);
    std::wstring command = commandToRun();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 127;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
