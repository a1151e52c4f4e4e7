#pragma once

#include <string>

#include "platform/IniContent.h"
#include "platform/IniFile.h"

namespace vesk {

// Several changes to one ini file made as one rewrite: the file is read when the edit begins,
// the changes apply in memory with the same rules as IniFile's writes, and commit() puts the
// result in place at once. Every rewrite is a chance for a virus scanner to hold the file, and
// the fewer there are, the fewer fail.
class IniFileEdit {
  public:
    // Raises IniWriteError, naming the file, when it cannot be written (no folder, a folder in
    // its place, read-only, unreadable), so nothing is gathered for a write that cannot happen.
    explicit IniFileEdit(const IniFile& file);

    // Raises IniWriteError for a name or value that cannot be stored; the changes made before
    // it stay in the edit.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void eraseSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& key);

    // Rewrites the file once, when anything changed. Raises IniWriteError; the old file stays
    // whole then.
    void commit();

  private:
    std::string path_;
    IniContent content_;
    bool changed_ = false;
};

}  // namespace vesk
