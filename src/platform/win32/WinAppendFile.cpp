/*
 * Opens a Windows file for appending behind the AppendFile interface. The constructor opens the
 * file if it exists, creates it otherwise, and records in createdNow_ whether this call made it.
 * writeSome always appends at the current end, truncateTo cuts a record back off, and close gives
 * up the handle. The handle is kept as an integer in handle_.
 */
#include <windows.h>

#include <algorithm>

#include "platform/AppendFile.h"
#include "platform/win32/WideText.h"

namespace vesk {
namespace {

// Write access (not append-only access) is what lets a cut record be taken off again.
HANDLE openFile(const std::wstring& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

AppendFile::AppendFile(const std::string& path) {
    const std::wstring widePath = win32::toWide(path);
    HANDLE file = openFile(widePath, OPEN_EXISTING);
    // Only a missing file leads to creating one. Any other open failure keeps
    // INVALID_HANDLE_VALUE, which is -1 when stored as an integer, the same value close() leaves.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = openFile(widePath, CREATE_NEW);
        createdNow_ = file != INVALID_HANDLE_VALUE;
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            file = openFile(widePath, OPEN_EXISTING);  // another writer created it meanwhile
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

std::optional<std::uint64_t> AppendFile::size() const {
    LARGE_INTEGER length{};
    if (!isOpen() || !GetFileSizeEx(handleOf(handle_), &length))
        return std::nullopt;
    return static_cast<std::uint64_t>(length.QuadPart);
}

std::size_t AppendFile::writeSome(std::string_view data) {
    LARGE_INTEGER end{};
    // The handle has plain write access rather than append-only access, so each call seeks to the
    // end first. That puts the bytes after anything another writer appended in the meantime.
    if (!SetFilePointerEx(handleOf(handle_), LARGE_INTEGER{}, &end, FILE_END))
        return 0;
    std::size_t written = 0;
    while (written < data.size()) {
        DWORD count = 0;
        // Chunks of at most 1 MiB (1 << 20) keep each count within a DWORD. For example, 3 MiB of
        // data goes out in three writes.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1 << 20));
        // A failed or zero-byte write stops the loop, and the caller gets the count written so
        // far, which may be less than data.size().
        if (!WriteFile(handleOf(handle_), data.data() + written, chunk, &count, nullptr) ||
            count == 0)
            break;
        written += count;
    }
    return written;
}

bool AppendFile::truncateTo(std::uint64_t length) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(length);
    return isOpen() && SetFilePointerEx(handleOf(handle_), position, nullptr, FILE_BEGIN) &&
           SetEndOfFile(handleOf(handle_));
}

bool AppendFile::close() {
    if (!isOpen())
        return false;
    const HANDLE file = handleOf(handle_);
    // The member is reset before CloseHandle, so it never keeps a closed handle, even when
    // CloseHandle fails.
    handle_ = -1;
    return CloseHandle(file) != 0;
}

}  // namespace vesk
