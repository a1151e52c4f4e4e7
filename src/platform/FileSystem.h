#pragma once

#include <filesystem>
#include <string>

namespace vesk {

// File and folder helpers. Paths are the core's UTF-8 text; the platform converts at its edge.

// The standard library's path for the core's UTF-8 path text.
std::filesystem::path toFsPath(const std::string& path);

// The path separator of this platform ('/' here, '\\' on Windows).
char pathSeparator();

// True only for an existing regular file: a folder or an empty path gives false.
bool fileExists(const std::string& path);

// True for an existing folder.
bool folderExists(const std::string& path);

// Creates the folder with every missing parent. True when the folder exists afterwards.
bool forceFolders(const std::string& path);

// Hands a file's (or a folder's) written data to the disk, so a rename that follows survives a
// power cut. True on success.
bool flushToDisk(const std::string& path);

// Puts the finished file `replacement` in the place of `target` in one step, so that a reader
// finds the old file or the new one, whole. An existing target keeps what the system lets it
// keep of its identity: its mode and, where allowed, its owner on POSIX; its attributes, ACLs
// and streams on Windows. On failure the reason is returned in `failure`, and the replacement
// is removed unless it has become the only copy of the content.
bool moveFileOver(const std::string& replacement, const std::string& target, std::string& failure);

// Replaces a file's whole content: the bytes go to a temporary file beside it, are flushed to
// disk and then moved over it (moveFileOver), so a full disk or a power cut leaves the old file
// whole. False, with the reason in `failure`, when the file was not replaced.
bool replaceFileContent(const std::string& path, const std::string& bytes, std::string& failure);

// The folder that holds the running executable, without a trailing separator.
std::string executableFolder();

// Joins a folder and a name with exactly one separator between them.
std::string joinPath(const std::string& folder, const std::string& name);

// The folder part of a path, without a trailing separator (except at a root); empty when the
// path has no folder part. Both '/' and the platform separator count as separators.
std::string folderOf(const std::string& path);

// The last component of a path.
std::string fileNameOf(const std::string& path);

}  // namespace vesk
