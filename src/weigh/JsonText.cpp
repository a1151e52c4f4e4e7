#include "weigh/JsonText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Text.h"

namespace vesk {
namespace {

const JsonValue* findMember(const JsonValue& value, std::string_view name) {
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(std::string(name));
    return it == value.end() ? nullptr : &*it;
}

std::int64_t integerFromFloat(double number) {
    constexpr double kLimit = 9.2e18;  // inside the range of int64 either way
    if (!std::isfinite(number) || std::fabs(number) >= kLimit)
        return 0;
    return static_cast<std::int64_t>(number);
}

std::int64_t integerFromText(const std::string& text) {
    const std::string trimmed = trimText(text);
    std::int64_t result = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, result);
    return (error == std::errc() && end == last) ? result : 0;
}

// A well-formed sequence is never a prefix of another, so the first length that reads as
// UTF-8 is the character's length.
std::size_t characterLength(std::string_view text, std::size_t at) {
    for (std::size_t length = 1; length <= 4 && at + length <= text.size(); ++length) {
        if (isValidUtf8(text.substr(at, length)))
            return length;
    }
    return 0;
}

// JSON text is UTF-8: a byte that starts no whole character (a message cut mid-character, a
// reply in another code page) becomes U+FFFD, so that whoever reads the text back can.
std::string repairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out += text.substr(at, length);
            at += length;
        }
    }
    return out;
}

void appendEscapedCharacters(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
}

void appendString(std::string& out, std::string_view text) {
    out += '"';
    if (isValidUtf8(text))
        appendEscapedCharacters(out, text);
    else
        appendEscapedCharacters(out, repairedUtf8(text));
    out += '"';
}

// One object or array being written: where its next member is, and whether one came before.
struct OpenContainer {
    JsonValue::const_iterator next;
    JsonValue::const_iterator end;
    bool isObject;
    bool first = true;
};

// Writes a scalar, or opens a container for the loop in writeJsonCompact to fill.
void appendValue(std::string& out, const JsonValue& value, std::vector<OpenContainer>& open) {
    if (value.is_string()) {
        appendString(out, value.get_ref<const std::string&>());
    } else if (value.is_object() || value.is_array()) {
        out += value.is_object() ? '{' : '[';
        open.push_back({value.cbegin(), value.cend(), value.is_object()});
    } else {
        out += value.dump();
    }
}

// No reply needs more. Parsing refuses deeper values, so nothing the station keeps or writes
// out again nests deeper than this.
constexpr int kMaxNesting = 64;

// Builds the value as nlohmann's own reader does and counts the levels it opens, so the limit
// holds for exactly what the parser reads, whatever comes before the first bracket (a byte
// order mark, blanks).
class NestingLimitedBuilder {
  public:
    using Builder = nlohmann::detail::json_sax_dom_parser<JsonValue>;

    explicit NestingLimitedBuilder(JsonValue& result) : builder_(result, true) {}

    bool tooDeep() const { return tooDeep_; }

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(JsonValue::number_integer_t value) {
        return builder_.number_integer(value);
    }
    bool number_unsigned(JsonValue::number_unsigned_t value) {
        return builder_.number_unsigned(value);
    }
    bool number_float(JsonValue::number_float_t value, const JsonValue::string_t& text) {
        return builder_.number_float(value, text);
    }
    bool string(JsonValue::string_t& value) { return builder_.string(value); }
    bool binary(JsonValue::binary_t& value) { return builder_.binary(value); }
    bool key(JsonValue::string_t& value) { return builder_.key(value); }
    bool start_object(std::size_t size) { return enter() && builder_.start_object(size); }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t size) { return enter() && builder_.start_array(size); }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return builder_.parse_error(position, token, error);
    }

  private:
    bool enter() {
        tooDeep_ = ++depth_ > kMaxNesting;
        return !tooDeep_;
    }

    Builder builder_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

std::optional<JsonValue> parseJsonText(std::string_view text, std::string* error) {
    JsonValue value;
    NestingLimitedBuilder builder(value);
    try {
        // Not strict: reading stops after the first complete value instead of rejecting what
        // follows.
        if (JsonValue::sax_parse(text.begin(), text.end(), &builder,
                                 JsonValue::input_format_t::json, false))
            return value;
    } catch (const JsonValue::exception& e) {
        if (error != nullptr)
            *error = e.what();
        return std::nullopt;
    }
    if (error != nullptr && builder.tooDeep())
        *error = "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    return std::nullopt;
}

std::int64_t jsonIntMember(const JsonValue& value, std::string_view name) {
    const JsonValue* member = findMember(value, name);
    if (member == nullptr)
        return 0;
    if (member->is_number_integer() && member->is_number_unsigned()) {
        const auto number = member->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(number);
    }
    if (member->is_number_integer())
        return member->get<std::int64_t>();
    if (member->is_number_float())
        return integerFromFloat(member->get<double>());
    if (member->is_boolean())
        return member->get<bool>() ? 1 : 0;
    if (member->is_string())
        return integerFromText(member->get_ref<const std::string&>());
    return 0;
}

std::string jsonTextMember(const JsonValue& value, std::string_view name) {
    const JsonValue* member = findMember(value, name);
    if (member == nullptr || member->is_null())
        return {};
    if (member->is_string())
        return member->get<std::string>();
    return writeJsonCompact(*member);
}

const JsonValue* jsonObjectMember(const JsonValue& value, std::string_view name) {
    const JsonValue* member = findMember(value, name);
    return (member != nullptr && member->is_object()) ? member : nullptr;
}

// A loop rather than recursion: however a value came to be, writing it cannot run out of
// stack.
std::string writeJsonCompact(const JsonValue& value) {
    std::string out;
    std::vector<OpenContainer> open;
    appendValue(out, value, open);
    while (!open.empty()) {
        OpenContainer& container = open.back();
        if (container.next == container.end) {
            out += container.isObject ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (!container.first)
            out += ',';
        container.first = false;
        const auto member = container.next++;
        if (container.isObject) {
            appendString(out, member.key());
            out += ':';
        }
        appendValue(out, *member, open);  // may grow open: container is not used after this
    }
    return out;
}

std::string writeJsonOut(const JsonValue& value) {
    if (value.is_string())
        return value.get<std::string>();
    return writeJsonCompact(value);
}

}  // namespace vesk
