/*
 * Tests the JSON text layer that the weight client reads and writes with. Parsing takes the first
 * value in the text and refuses nesting past a limit. Writing is compact, escapes '/', keeps
 * strings valid UTF-8 and does not recurse per level. Further tests check how the member helpers
 * coerce or reject each kind of value, and how readWeightReply, isLocalCommHost and weightUrl
 * classify replies and addresses.
 */
#include <gtest/gtest.h>

#include <string>

#include "weigh/JsonText.h"
#include "weigh/WeightReading.h"

namespace vesk {
namespace {

// Parses text that the test expects to be valid and unwraps the result with value().
JsonValue object(const std::string& text) {
    return parseJsonText(text).value();
}

TEST(JsonText, WritesCompactlyAndEscapesSlashQuoteBackslashAndControls) {
    JsonValue value = JsonValue::object();
    value["code"] = -1;
    value["message"] = std::string("a\"b\\c/d\ne\rf\tg\x01h\x1Fi") + std::string(1, '\0');
    value["list"] = {1, true, nullptr, "称重"};
    EXPECT_EQ(writeJsonCompact(value),
              R"({"code":-1,"message":"a\"b\\c\/d\ne\rf\tg\u0001h\u001fi\u0000",)"
              R"("list":[1,true,null,"称重"]})");
}

TEST(JsonText, WrittenTextReadsBackToTheSameValue) {
    const JsonValue value =
        object(R"({"m":"line1\nline2\u0007 \/ \"q\"","n":{"v":12.5,"s":false}})");
    EXPECT_EQ(object(writeJsonCompact(value)), value);
}

TEST(JsonText, WritingOutAStringGivesItsOwnText) {
    // A bare string comes out as its raw unescaped text, while an object goes through the compact
    // writer, so its '/' is still escaped.
    EXPECT_EQ(writeJsonOut(JsonValue("a/b")), "a/b");
    EXPECT_EQ(writeJsonOut(object(R"({"a":"b/c"})")), R"({"a":"b\/c"})");
}

TEST(JsonText, ReadsTheFirstValueAndIgnoresWhatFollows) {
    EXPECT_EQ(object(R"(  {"code":3} {"code":4} tail)"), object(R"({"code":3})"));
    // Only the first value counts, so "12 34" reads as 12. The loop lists texts that hold no
    // complete first value.
    EXPECT_EQ(object("12 34"), JsonValue(12));
    for (const char* notJson : {"", "   ", "abc", "{", R"({"code":)", "\"open"})
        EXPECT_FALSE(parseJsonText(notJson).has_value()) << notJson;
}

// A runaway peer's wall of brackets must be refused, not recursed through when written out.
TEST(JsonText, RefusesNestingDeeperThanAnyReply) {
    const auto nested = [](int depth) {
        return "{\"code\":1,\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    // 60 array levels inside the object are accepted; 500000 are refused with an error that
    // contains "nested deeper".
    EXPECT_TRUE(parseJsonText(nested(60)).has_value());
    std::string error;
    EXPECT_FALSE(parseJsonText(nested(500000), &error).has_value());
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
    // Brackets inside strings and after the first value do not count.
    EXPECT_TRUE(parseJsonText("{\"m\":\"" + std::string(1000, '[') + "\"}").has_value());
    // This deep text follows a complete first object, so the parser never reaches it.
    EXPECT_EQ(object("{\"code\":2} " + nested(1000)), object(R"({"code":2})"));
}

// The parser skips a byte order mark and blanks before the first bracket; the limit must count
// the levels it reads, not the levels a look at the first byte would guess.
TEST(JsonText, TheNestingLimitHoldsWhateverPrecedesTheValue) {
    // Each lead (a byte order mark, blanks, or both) comes before 100000 levels, and the text must
    // still be refused.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& lead :
         {std::string("\xEF\xBB\xBF"), std::string(" \r\n\t"), std::string("\xEF\xBB\xBF \n")}) {
        std::string error;
        EXPECT_FALSE(parseJsonText(lead + deep, &error).has_value());
        EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
    }
    EXPECT_EQ(object("\xEF\xBB\xBF{\"code\":3}"), object(R"({"code":3})"));
}

// Values the station builds itself are written out too; the writer must not recurse per level.
TEST(JsonText, WritingADeepValueNeedsNoStackPerLevel) {
    constexpr int kDepth = 100000;
    JsonValue root = JsonValue::array();
    JsonValue* innermost = &root;
    // Keeps a pointer to the innermost array. emplace_back returns the new element, so each pass
    // goes one level deeper, and the result is kDepth levels in all.
    for (int level = 1; level < kDepth; ++level)
        innermost = &innermost->emplace_back(JsonValue::array());
    EXPECT_EQ(writeJsonCompact(root), std::string(kDepth, '[') + std::string(kDepth, ']'));
}

// JSON text is UTF-8: bytes that start no whole character become U+FFFD, whole ones stay.
TEST(JsonText, WrittenStringsAreAlwaysValidUtf8) {
    const struct {
        const char* name;
        std::string text;
        std::string written;
    } rows[] = {
        {"cut after a lead byte", "last read: '\xC3'", "\"last read: '\xEF\xBF\xBD'\""},
        {"cut inside three bytes", "\xE4\xB8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"Latin-1", "caf\xE9", "\"caf\xEF\xBF\xBD\""},
        {"whole characters", "称重 \xF0\x9F\x9A\x9A", "\"称重 \xF0\x9F\x9A\x9A\""},
    };
    // Each text also serves as a member name and value, so the object written from them must
    // parse. This shows that keys are repaired as well.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(writeJsonCompact(JsonValue(row.text)), row.written);
        JsonValue object = JsonValue::object();
        object[row.text] = row.text;
        EXPECT_TRUE(parseJsonText(writeJsonCompact(object)).has_value());
    }
}

TEST(JsonText, IntegerMembers) {
    const JsonValue reply =
        object(R"({"zero":0,"neg":-1,"big":12345678901,"float":2.9,"text":" 7 ","word":"x",)"
               R"("yes":true,"nothing":null,"obj":{"a":1},"huge":1e30})");
    const struct {
        const char* name;
        std::int64_t expected;
    } rows[] = {{"zero", 0}, {"neg", -1},   {"big", 12345678901}, {"float", 2},
                {"text", 7}, {"word", 0},   {"yes", 1},           {"nothing", 0},
                {"obj", 0},  {"absent", 0}, {"huge", 0}};
    // Numbers are truncated (2.9 gives 2), a numeric string with spaces reads as its number, and
    // true gives 1. Other kinds, missing members and 1e30, which is out of 64-bit range, give 0.
    for (const auto& row : rows)
        EXPECT_EQ(jsonIntMember(reply, row.name), row.expected) << row.name;
    EXPECT_EQ(jsonIntMember(JsonValue("code"), "code"), 0);
}

TEST(JsonText, TextMembersGiveTheJsonTextOfNonStrings) {
    const JsonValue reply =
        object(R"({"s":"a/b","t":true,"f":12.5,"i":12340,"n":null,"o":{"x":"/"},"a":[1,"2"]})");
    const struct {
        const char* name;
        const char* expected;
    } rows[] = {{"s", "a/b"}, {"t", "true"},          {"f", "12.5"},       {"i", "12340"},
                {"n", ""},    {"o", R"({"x":"\/"})"}, {"a", R"([1,"2"])"}, {"absent", ""}};
    // Strings come back raw. null and missing members give empty text. Any other value gives its
    // compact JSON, with '/' escaped.
    for (const auto& row : rows)
        EXPECT_EQ(jsonTextMember(reply, row.name), row.expected) << row.name;
}

TEST(JsonText, ObjectMembersOnlyWhenTheyAreObjects) {
    const JsonValue reply = object(R"({"comm":{"value":1},"flat":5})");
    ASSERT_NE(jsonObjectMember(reply, "comm"), nullptr);
    EXPECT_EQ(jsonObjectMember(reply, "flat"), nullptr);
    // Names are matched case-sensitively.
    EXPECT_EQ(jsonObjectMember(reply, "Comm"), nullptr);
}

TEST(WeightReplyReading, TellsReadingsFailuresAndUnreadableReplies) {
    const WeightReply reading =
        readWeightReply(R"({"comm":{"value":12.5,"stable":"TRUE","time":"08:05"}})");
    // A comm object makes a reading whose fields are kept as text, so stable stays "TRUE" exactly
    // as sent.
    ASSERT_EQ(reading.kind, WeightReply::Kind::Reading);
    EXPECT_EQ(reading.reading.value, "12.5");
    EXPECT_EQ(reading.reading.stable, "TRUE");
    EXPECT_EQ(reading.reading.time, "08:05");

    const WeightReply failure = readWeightReply(R"({"code":2,"message":"busy"})");
    ASSERT_EQ(failure.kind, WeightReply::Kind::Failure);
    EXPECT_EQ(failure.failure.message, "busy");
    EXPECT_EQ(failure.failure.commonCode, "");

    // Code 0 without a comm object, a comm that is not an object, and text that is not JSON are
    // each unreadable, and each carries an error text.
    for (const char* unreadable : {R"({"code":0})", R"({"code":0,"comm":5})", "oops"}) {
        const WeightReply reply = readWeightReply(unreadable);
        EXPECT_EQ(reply.kind, WeightReply::Kind::Unreadable) << unreadable;
        EXPECT_FALSE(reply.error.empty());
    }
}

TEST(WeightReplyReading, OnlyTheLocalServiceIsRestartedFromHere) {
    for (const char* host : {"127.0.0.1", "HTTP://127.0.0.1:44444", "http://127.0.0.1:44444/x"})
        EXPECT_TRUE(isLocalCommHost(host)) << host;
    for (const char* host : {"", "localhost", "192.168.1.20", "127.0.0.10", "http://127.0.0.1"})
        EXPECT_FALSE(isLocalCommHost(host)) << host;
    EXPECT_EQ(weightUrl("127.0.0.1"), "http://127.0.0.1:44444/getdata");
}

}  // namespace
}  // namespace vesk
