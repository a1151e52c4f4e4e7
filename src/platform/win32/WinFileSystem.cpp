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

constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ReplaceFileW carries the attributes over itself; a plain move (and Wine's ReplaceFileW) does
// not, so those the new file lacks are put back. The content is in place either way.
void keepAttributes(const std::wstring& path, DWORD oldAttributes) {
    const DWORD now = GetFileAttributesW(path.c_str());
    const DWORD wanted = oldAttributes & kSettableAttributes;
    if (now != INVALID_FILE_ATTRIBUTES && (now & kSettableAttributes) != wanted)
        SetFileAttributesW(path.c_str(), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL);
}

bool moveOver(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The old file goes to a backup name of ours rather than to one the system picks, so that no
// failure can leave a file behind that we do not know of. After one failure the old file waits
// under the backup name and the replacement under its own: the replacement is moved in, or else
// the old file back.
bool replaceExisting(const std::wstring& from, const std::wstring& to) {
    const std::wstring backup = from + L".old";
    const bool replaced = ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(),
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    const DWORD error = GetLastError();
    bool done = replaced;
    if (!replaced && !exists(to) && exists(backup)) {
        done = moveOver(from, to);
        if (!done)
            MoveFileExW(backup.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    if (exists(to))
        DeleteFileW(backup.c_str());
    SetLastError(error);
    return done;
}

}  // namespace

// ReplaceFileW gives the replacement the replaced file's identity (ACLs, attributes, streams),
// where a rename would leave it with the folder's inherited ones. It cannot create a file, and
// some file systems do not offer it: then a plain replacing move does the work.
bool moveFileOver(const std::string& replacement, const std::string& target, std::string& failure) {
    const std::wstring from = win32::toWide(replacement);
    const std::wstring to = win32::toWide(target);
    const DWORD oldAttributes = GetFileAttributesW(to.c_str());
    const bool replacing = oldAttributes != INVALID_FILE_ATTRIBUTES;
    if ((replacing && replaceExisting(from, to)) || (exists(from) && moveOver(from, to))) {
        if (replacing)
            keepAttributes(to, oldAttributes);
        return true;
    }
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
