#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/win32/WideText.h"

namespace vesk {

char pathSeparator() {
    return '\\';
}

bool flushToDisk(const std::string& path) {
    const std::wstring widePath = win32::toWide(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // NTFS journals a folder's entries itself, and a folder cannot be opened for flushing
    // without backup rights; its rename is as durable as the system makes it.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return true;
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

std::string executableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return ".";
        if (length < buffer.size()) {
            buffer.resize(length);
            return folderOf(win32::fromWide(buffer));
        }
        buffer.resize(buffer.size() * 2);  // a long path was cut: ask again with more room
    }
}

}  // namespace vesk
