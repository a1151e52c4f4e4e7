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

namespace {

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// ReplaceFileW gives the replacement the replaced file's identity (ACLs, attributes, streams,
// creation time), where a rename would leave it with the folder's inherited ones. It cannot
// create a file, and some file systems do not offer it; then a plain replacing move does. After
// most of its failures both files keep their names; after one the old file is gone and the
// replacement still waits under its own name: the move completes that too.
bool moveFileOver(const std::string& replacement, const std::string& target, std::string& failure) {
    const std::wstring from = win32::toWide(replacement);
    const std::wstring to = win32::toWide(target);
    const bool replacing = exists(to);
    if (replacing && ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
    }
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    failure = win32::systemMessage(GetLastError());
    if (replacing && !exists(to)) {
        failure += "; its new content is kept in " + replacement;
        return false;
    }
    DeleteFileW(from.c_str());
    return false;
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
