// Stands in for one of the station's Windows programs when Wine runs it on Linux: tells the
// tests how it was started (next to its own file, as <file>.ran, in the Linux stand-in's
// format), then waits until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    char self[MAX_PATH];
    char folder[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
    const DWORD folderLength = GetCurrentDirectoryA(MAX_PATH, folder);
    if (selfLength > 0 && selfLength < MAX_PATH && folderLength > 0 && folderLength < MAX_PATH) {
        const std::string report = std::string(self) + ".ran";
        const std::string partial = report + "." + std::to_string(GetCurrentProcessId());
        if (FILE* out = std::fopen(partial.c_str(), "wb")) {
            std::fprintf(out, "%lu\n%s\n%d\n", GetCurrentProcessId(), folder, argc);
            for (int i = 1; i < argc; ++i)
                std::fprintf(out, "%s\n", argv[i]);
            std::fclose(out);
            // Readers must never see half a report.
            MoveFileExA(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    Sleep(INFINITE);
    return 0;
}
