#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "ProgramStart.h"
#include "platform/win32/WideText.h"

namespace vesk {
namespace {

bool hasHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

// The narrow argv holds the ANSI code page, which cannot spell every path; the wide command
// line can.
std::vector<std::string> programArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(win32::fromWide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

// The service is a windowless program, so that starting it hidden never shows a console
// window. Started from a console it borrows that console instead.
void joinStartingConsole() {
    const bool hadOutput = hasHandle(STD_OUTPUT_HANDLE);
    const bool hadErrorOutput = hasHandle(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    // Output that the starter redirected stays where it was sent.
    if (!hadOutput) {
        std::FILE* reopened = std::freopen("CONOUT$", "w", stdout);
        static_cast<void>(reopened);
    }
    if (!hadErrorOutput) {
        std::FILE* reopened = std::freopen("CONOUT$", "w", stderr);
        static_cast<void>(reopened);
    }
}

}  // namespace vesk
