/*
 * Builds one exposition page in a single string. Each family writes its HELP and TYPE lines, and
 * its samples follow one per line as name, optional label set and value. text() returns everything
 * appended so far, in call order.
 */
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace vesk {

// Prometheus' text exposition format (0.0.4), written family by family. Header-only, so that
// veskComm.exe, which links none of the supervisor's core, writes its page the same way.
class PromText {
  public:
    using Label = std::pair<std::string_view, std::string_view>;

    void family(std::string_view name, std::string_view type, std::string_view help) {
        text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
        text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    }

    // `value` as it is to appear, e.g. "12.34".
    void sample(std::string_view name, std::string_view value,
                std::initializer_list<Label> labels = {}) {
        // Labels come out as {a="x",b="y"}, e.g. restarts_total{cause="manual"} 3; there are no
        // braces when no labels are given.
        text_.append(name);
        if (labels.size() > 0) {
            const char* separator = "{";
            for (const auto& [label, labelValue] : labels) {
                text_.append(separator).append(label).append("=\"");
                appendEscaped(labelValue);
                text_.append("\"");
                separator = ",";
            }
            text_.append("}");
        }
        text_.append(" ").append(value).append("\n");
    }

    // Integers become text through to_string; bool is excluded by the constraint, so a caller
    // passes 1 or 0 itself.
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) void sample(std::string_view name, Number value,
                                                      std::initializer_list<Label> labels = {}) {
        sample(name, std::string_view(std::to_string(value)), labels);
    }

    const std::string& text() const { return text_; }

  private:
    // A backslash or double quote gets a backslash put before it, and a newline becomes the two
    // characters \n; a"b is written a\"b.
    void appendEscaped(std::string_view value) {
        for (const char c : value) {
            if (c == '\\' || c == '"') {
                text_.push_back('\\');
            }
            if (c == '\n') {
                text_.append("\\n");
            } else {
                text_.push_back(c);
            }
        }
    }

    std::string text_;
};

}  // namespace vesk
