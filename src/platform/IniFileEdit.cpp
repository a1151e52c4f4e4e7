/*
 * Gathers edits to one ini file into a single rewrite. The constructor checks that the file can be
 * written and loads its content; each edit changes only that content in memory and records whether
 * anything changed. commit checks writability again and replaces the whole file through
 * replaceFileContent only when there is a change, so anything written to the file by others since
 * the edit began is overwritten. Names pass through profileName and values through
 * toNarrowKeepingBytes before checkStorable, and every failure raises IniWriteError.
 */
#include "platform/IniFileEdit.h"

#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace vesk {
namespace {

bool hasWriteBit(std::filesystem::perms permissions) {
    using std::filesystem::perms;
    // Any one of the owner, group or others write bits counts as writable.
    return (permissions & (perms::owner_write | perms::group_write | perms::others_write)) !=
           perms::none;
}

// The replacing rename would go through a file its owner made read-only, and permission bits do
// not stop the administrator: the bits themselves decide, as the read-only attribute does.
void checkWritable(const std::string& path) {
    const std::string folder = folderOf(path);
    // A bare file name has no folder part and skips this check.
    if (!folder.empty() && !folderExists(folder))
        throw IniWriteError(path, "its folder does not exist");
    std::error_code ec;
    const auto status = std::filesystem::status(toFsPath(path), ec);
    if (std::filesystem::is_directory(status))
        throw IniWriteError(path, "a folder stands in its place");
    // A file that does not exist yet passes: the write will create it.
    if (std::filesystem::exists(status) && !hasWriteBit(status.permissions()))
        throw IniWriteError(path, "the file is read-only");
}

IniContent loadForEditing(const std::string& path) {
    checkWritable(path);
    auto content = IniContent::load(path);
    if (!content)
        throw IniWriteError(path, "the existing file cannot be read");
    return std::move(*content);
}

// A name or value that would break the line structure would change other keys on the next
// read, so it is refused instead of written.
void checkStorable(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
    const auto hasLineBreak = [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    };
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        throw IniWriteError(path, "a line break cannot be stored in a name or value");
    if (section.empty() || section.find(']') != std::string::npos)
        throw IniWriteError(path, "invalid section name \"" + section + "\"");
    // A key starting with '[' would parse as a header and one starting with ';' as a comment; a
    // '=' would split the name, and ']' in a section would end its header early. The checks run
    // after trimming, so a key of only blanks becomes empty and is refused.
    if (key.empty() || key.find('=') != std::string::npos || key.front() == '[' ||
        key.front() == ';')
        throw IniWriteError(path, "invalid key name \"" + key + "\"");
}

}  // namespace

IniFileEdit::IniFileEdit(const IniFile& file)
    : path_(file.path()), content_(loadForEditing(file.path())) {}

void IniFileEdit::writeString(const std::string& section, const std::string& key,
                              const std::string& value) {
    const std::string narrowSection = profileName(section);
    const std::string narrowKey = profileName(key);
    const std::string narrowValue = toNarrowKeepingBytes(value);
    checkStorable(path_, narrowSection, narrowKey, narrowValue);
    content_.setValue(narrowSection, narrowKey, narrowValue);
    // Marked changed even when the new value equals the old one, so the file is always rewritten.
    changed_ = true;
}

void IniFileEdit::eraseSection(const std::string& section) {
    // The edit call comes before || so it still runs once changed_ is already true; the reverse
    // order would skip it.
    changed_ = content_.eraseSection(profileName(section)) || changed_;
}

void IniFileEdit::deleteKey(const std::string& section, const std::string& key) {
    changed_ = content_.deleteKey(profileName(section), profileName(key)) || changed_;
}

void IniFileEdit::commit() {
    if (!changed_)
        return;
    // Checked again because the file may have become read-only, or a folder, since the edit was
    // opened.
    checkWritable(path_);
    std::string failure;
    if (!replaceFileContent(path_, content_.toBytes(), failure))
        throw IniWriteError(path_, failure);
    // Cleared only after a successful write, so a second commit does nothing, while a retry after
    // a failure writes again.
    changed_ = false;
}

}  // namespace vesk
