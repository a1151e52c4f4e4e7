// Stands in for one of the station's programs on Windows: tells the tests how it was started
// (next to its own file, as <file>.ran, in UTF-8), then waits until it is ended. A window
// program, so that starting it never opens a console.
#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::wstring modulePath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring currentFolder() {
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

void report() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring reportPath = modulePath() + L".ran";
    const std::wstring partial = reportPath + L"." + std::to_wstring(GetCurrentProcessId());
    FILE* out = _wfopen(partial.c_str(), L"wb");
    if (out == nullptr)
        return;
    std::string text = std::to_string(GetCurrentProcessId()) + "\n" + utf8(currentFolder()) + "\n" +
                       std::to_string(argc) + "\n";
    for (int i = 1; i < argc; ++i)
        text += utf8(argv[i]) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    LocalFree(argv);
    // Readers must never see half a report.
    MoveFileExW(partial.c_str(), reportPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    report();
    for (;;)
        Sleep(INFINITE);
}
