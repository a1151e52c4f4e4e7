#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The lines of one profile (ini) file in the code page's bytes. A line ends at CR LF, LF or a
// bare CR, as the system's own profile reader has it, and keeps its own end, so a rewrite
// gives back every untouched line byte for byte. A byte-order mark is held apart: it never
// disturbs the first line's parsing and is written back as it was.
class IniContent {
  public:
    static IniContent fromBytes(std::string bytes);
    // The file's lines; a missing file reads as empty, nullopt when it exists but cannot be read.
    static std::optional<IniContent> load(const std::string& path);
    std::string toBytes() const;

    std::optional<std::size_t> findSection(const std::string& section) const;
    std::optional<std::size_t> findKey(const std::string& section, const std::string& key) const;

    // The stored text, trimmed, without one pair of outer quotes and cut at maxLength bytes on a
    // whole character; still in the code page's bytes.
    std::optional<std::string> value(const std::string& section, const std::string& key,
                                     std::size_t maxLength) const;

    // Names and values come checked (no line break, valid names). The editing calls say whether
    // anything changed.
    void setValue(const std::string& section, const std::string& key, const std::string& value);
    bool eraseSection(const std::string& section);
    bool deleteKey(const std::string& section, const std::string& key);

  private:
    struct Line {
        std::string body;
        std::string end;  // "\r\n", "\n", "\r" or empty for a last line without one
    };

    std::size_t sectionEnd(std::size_t header) const;
    std::size_t lastContentLine(std::size_t header) const;
    std::string lineEnd() const;
    void insertLine(std::size_t at, std::string body);

    bool bom_ = false;
    std::vector<Line> lines_;
};

// A section or key name as the file holds it: in the code page, without blanks around it.
std::string profileName(const std::string& utf8Name);

}  // namespace vesk
