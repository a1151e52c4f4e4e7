/*
 * Path helpers over std::filesystem that take UTF-8 std::string paths, plus a routine that
 * replaces a file whole. The new content goes to a hidden temporary beside the target, and only a
 * fully written copy is moved over it.
 */
#include "platform/FileSystem.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace vesk {
namespace {

bool isSeparator(char c) {
    return c == '/' || c == pathSeparator();
}

std::string temporaryNameFor(const std::string& path) {
    // One generator per thread, seeded once; the random part keeps two writers of the same file
    // off each other's temporary.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return joinPath(folderOf(path), "." + fileNameOf(path) + "." +
                                        std::to_string(generator() % 1000000000ull) + ".tmp");
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& failure) {
    std::ofstream out(toFsPath(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        failure = "cannot create a temporary file beside it";
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream's state after close covers both the write and the flush done by close, so a short
    // write is caught here.
    if (!out) {
        failure = "writing the temporary file failed (disk full?)";
        return false;
    }
    if (!flushToDisk(path)) {
        failure = "the temporary file could not be flushed to disk";
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path toFsPath(const std::string& path) {
    // Built from a u8string so the bytes are read as UTF-8 whatever the narrow code page is.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

bool fileExists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    return std::filesystem::is_regular_file(toFsPath(path), ec);
}

bool folderExists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(toFsPath(path), ec);
}

bool forceFolders(const std::string& path) {
    if (path.empty())
        return false;
    if (folderExists(path))
        return true;
    std::error_code ec;
    // The creation error is ignored and the folder is checked again, so a folder made meanwhile by
    // another caller still counts.
    std::filesystem::create_directories(toFsPath(path), ec);
    return folderExists(path);
}

bool replaceFileContent(const std::string& path, const std::string& bytes, std::string& failure) {
    const std::string tempPath = temporaryNameFor(path);
    if (!writeWholeFile(tempPath, bytes, failure)) {
        std::error_code ec;
        // A half-written temporary is removed, and the target is left untouched.
        std::filesystem::remove(toFsPath(tempPath), ec);
        return false;
    }
    return moveFileOver(tempPath, path, failure);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    // For example, a/ joined with b gives a/b, and an empty folder joined with b gives just b.
    if (isSeparator(folder.back()))
        return folder + name;
    return folder + pathSeparator() + name;
}

std::string folderOf(const std::string& path) {
    const auto pos = path.find_last_of(std::string("/") + pathSeparator());
    if (pos == std::string::npos)
        return {};
    // A path such as /x keeps its separator, so its folder is /.
    if (pos == 0)
        return path.substr(0, 1);
    if (pos == 2 && path[1] == ':')
        return path.substr(0, 3);  // a drive's root keeps its separator
    return path.substr(0, pos);
}

std::string fileNameOf(const std::string& path) {
    const auto pos = path.find_last_of(std::string("/") + pathSeparator());
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace vesk
