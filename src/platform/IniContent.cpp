/*
 * Parses and edits the bytes of a profile file as a list of lines, each holding its body and its
 * own line end. fromBytes splits the bytes and toBytes joins them back, so an untouched document
 * reproduces its input exactly. Lookups reparse the lines on every call with parseLine, match
 * names without regard to ASCII case, and take a section to run from its header up to the next
 * header line. Edits change only the lines they touch: setValue rewrites a value in place, adds a
 * key after the section's last content line, or appends a new section at the end.
 */
#include "platform/IniContent.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace vesk {
namespace {

// The UTF-8 byte-order mark.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultLineEnd = "\r\n";  // the files come from Windows stations

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string name;
    std::size_t valueStart = 0;  // Key lines: the first byte after '='
};

// Blank lines, lines whose first non-blank is ';' and a '[' with no ']' are Other; text after ']'
// is ignored. For " Port = 80" the name is "Port" and valueStart is 7, just past '='. A line with
// an empty name before '=' is Other, not a key.
ParsedLine parseLine(const std::string& body) {
    ParsedLine parsed;
    const std::size_t first = body.find_first_not_of(" \t");
    if (first == std::string::npos || body[first] == ';')
        return parsed;
    if (body[first] == '[') {
        const std::size_t close = body.find(']', first);
        if (close != std::string::npos) {
            parsed.kind = LineKind::Section;
            parsed.name = trimText(std::string_view(body).substr(first + 1, close - first - 1));
        }
        return parsed;
    }
    const std::size_t equals = body.find('=');
    if (equals == std::string::npos)
        return parsed;
    parsed.name = trimText(std::string_view(body).substr(0, equals));
    if (!parsed.name.empty()) {
        parsed.kind = LineKind::Key;
        parsed.valueStart = equals + 1;
    }
    return parsed;
}

// Keeps the key as it is spelled in the file and the blanks after '='.
void replaceValue(std::string& body, const std::string& value) {
    // Only called for a Key line, so valueStart is at least 1; with " Port = 80" and "90" the
    // result is " Port = 90", and an old value of only blanks leaves the new value right after
    // '='.
    const std::size_t equals = parseLine(body).valueStart - 1;
    std::size_t keep = equals + 1;
    const std::size_t valueAt = body.find_first_not_of(" \t", keep);
    if (valueAt != std::string::npos)
        keep = valueAt;
    body = body.substr(0, keep) + value;
}

}  // namespace

IniContent IniContent::fromBytes(std::string bytes) {
    IniContent doc;
    if (std::string_view(bytes).starts_with(kBom)) {
        doc.bom_ = true;
        bytes.erase(0, kBom.size());
    }
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // CR LF is one line end, a bare CR or LF is one byte: "a\r\r\nb" gives "a" ending in "\r",
        // an empty line ending in "\r\n", and "b" with no end. Input that ends in a line end adds
        // no empty last line, and empty input gives no lines.
        const std::size_t breakAt = bytes.find_first_of("\r\n", pos);
        if (breakAt == std::string::npos) {
            doc.lines_.push_back({bytes.substr(pos), ""});
            break;
        }
        const bool crlf = bytes.compare(breakAt, 2, "\r\n") == 0;
        const std::size_t endLength = crlf ? 2 : 1;
        doc.lines_.push_back({bytes.substr(pos, breakAt - pos), bytes.substr(breakAt, endLength)});
        pos = breakAt + endLength;
    }
    return doc;
}

std::optional<IniContent> IniContent::load(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(toFsPath(path), ec);
    // Anything the status does not report as existing reads as an empty document.
    if (!std::filesystem::exists(status))
        return IniContent();
    if (std::filesystem::is_directory(status))
        return std::nullopt;
    std::ifstream in(toFsPath(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    // The last read fails on a partial block, but its gcount bytes are still appended; bad() then
    // tells a read error from the end of the file.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return fromBytes(std::move(bytes));
}

std::string IniContent::toBytes() const {
    std::string out = bom_ ? std::string(kBom) : std::string();
    for (const Line& line : lines_)
        out += line.body + line.end;
    return out;
}

std::optional<std::size_t> IniContent::findSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine parsed = parseLine(lines_[i].body);
        // The first matching header wins, so a later section of the same name is never searched or
        // edited.
        if (parsed.kind == LineKind::Section && equalsIgnoreAsciiCase(parsed.name, section))
            return i;
    }
    return std::nullopt;
}

// The index of the next header, or the line count when the section is the last one.
std::size_t IniContent::sectionEnd(std::size_t header) const {
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        if (parseLine(lines_[i].body).kind == LineKind::Section)
            return i;
    }
    return lines_.size();
}

std::optional<std::size_t> IniContent::findKey(const std::string& section,
                                               const std::string& key) const {
    const auto header = findSection(section);
    if (!header)
        return std::nullopt;
    const std::size_t end = sectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const ParsedLine parsed = parseLine(lines_[i].body);
        if (parsed.kind == LineKind::Key && equalsIgnoreAsciiCase(parsed.name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniContent::value(const std::string& section, const std::string& key,
                                             std::size_t maxLength) const {
    const auto index = findKey(section, key);
    if (!index)
        return std::nullopt;
    const std::string& body = lines_[*index].body;
    // Only one matching pair of outer quotes goes: "\"abc\"" gives abc, while "'x\"" and a lone
    // quote stay as they are.
    std::string value = trimText(std::string_view(body).substr(parseLine(body).valueStart));
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
    }
    value.resize(narrowPrefixLength(value, maxLength));
    return value;
}

void IniContent::setValue(const std::string& section, const std::string& key,
                          const std::string& value) {
    if (const auto index = findKey(section, key)) {
        replaceValue(lines_[*index].body, value);
    } else if (const auto header = findSection(section)) {
        // Example: with "[A]", "k=1", "", "; note", "[B]", the new key goes in at index 2, ahead
        // of the blank line and the comment.
        insertLine(lastContentLine(*header) + 1, key + "=" + value);
    } else {
        insertLine(lines_.size(), "[" + section + "]");
        insertLine(lines_.size(), key + "=" + value);
    }
}

bool IniContent::eraseSection(const std::string& section) {
    const auto header = findSection(section);
    if (!header)
        return false;
    // Removes the first section of that name with every line up to the next header, its trailing
    // blank lines and comments included.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(*header)));
    return true;
}

bool IniContent::deleteKey(const std::string& section, const std::string& key) {
    const auto index = findKey(section, key);
    if (!index)
        return false;
    // Removes only the first matching key line.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
    return true;
}

// New keys follow the section's last key (or other content line), so the blank lines and
// comments that lead into the next section stay in front of it.
std::size_t IniContent::lastContentLine(std::size_t header) const {
    // Returns the header itself when the section holds only blank lines and comments.
    std::size_t last = header;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const std::string& body = lines_[i].body;
        const std::size_t first = body.find_first_not_of(" \t");
        if (first != std::string::npos && body[first] != ';')
            last = i;
    }
    return last;
}

// New lines take the file's own line end, so a file written by hand keeps one style.
std::string IniContent::lineEnd() const {
    // The first non-empty line end in the file counts; an empty file or a single line without an
    // end falls back to CR LF.
    for (const Line& line : lines_) {
        if (!line.end.empty())
            return line.end;
    }
    return std::string(kDefaultLineEnd);
}

void IniContent::insertLine(std::size_t at, std::string body) {
    const std::string end = lineEnd();
    // A last line that had no end gets one, so the new line is not joined onto it; the inserted
    // line always ends with one.
    if (at > 0 && lines_[at - 1].end.empty())
        lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), {std::move(body), end});
}

std::string profileName(const std::string& utf8Name) {
    // Trimming follows the conversion, so blanks around the name are dropped as bytes of the code
    // page.
    return trimText(toNarrowKeepingBytes(utf8Name));
}

}  // namespace vesk
