/*
 * Implements IniFile on top of IniContent and IniFileEdit. Reads load the file afresh on every
 * call, look names up after profileName and turn the found bytes back into UTF-8. Writes open an
 * IniFileEdit and commit it at once; eraseSection and deleteKey first check that their target
 * exists and return without any write when it does not.
 */
#include "platform/IniFile.h"

#include "platform/IniContent.h"
#include "platform/IniFileEdit.h"
#include "platform/Text.h"

namespace vesk {
namespace {

// A file that cannot be read reads as empty, so lookups give the default or false rather than an
// error.
IniContent loadForReading(const std::string& path) {
    return IniContent::load(path).value_or(IniContent());
}

// Removing what is not there changes nothing, so it is no failure even where the file could
// not be written; a file that cannot be read is.
IniContent loadForChange(const std::string& path) {
    auto content = IniContent::load(path);
    if (!content)
        throw IniWriteError(path, "the existing file cannot be read");
    return std::move(*content);
}

}  // namespace

// E.g. "Unable to write to a.ini: the file is read-only"; an empty reason leaves off the colon.
IniWriteError::IniWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error("Unable to write to " + path + (reason.empty() ? "" : ": " + reason)),
      path_(path) {}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const auto value =
        loadForReading(path_).value(profileName(section), profileName(key), kMaxValueLength);
    // The stored bytes are in the code page and turn into UTF-8 only here; an absent key gives
    // defaultValue unchanged.
    return value ? narrowToUtf8(*value) : defaultValue;
}

bool IniFile::sectionExists(const std::string& section) const {
    return loadForReading(path_).findSection(profileName(section)).has_value();
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
    return loadForReading(path_).findKey(profileName(section), profileName(key)).has_value();
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // The edit's constructor checks that the file can be written and loads it, so a failure is
    // raised before any change is made.
    IniFileEdit edit(*this);
    edit.writeString(section, key, value);
    edit.commit();
}

void IniFile::eraseSection(const std::string& section) {
    // Because of this check a missing section never reaches checkWritable, so a read-only or
    // missing file with nothing to remove raises no error.
    if (!loadForChange(path_).findSection(profileName(section)))
        return;
    IniFileEdit edit(*this);
    edit.eraseSection(section);
    edit.commit();
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    if (!loadForChange(path_).findKey(profileName(section), profileName(key)))
        return;
    IniFileEdit edit(*this);
    edit.deleteKey(section, key);
    edit.commit();
}

}  // namespace vesk
