/*
 * Feeds each frame parser byte streams cut into reads the way a port might hand them over, and
 * checks the frames that come out. runCases makes a fresh parser per case, feeds every chunk in
 * order and gathers the frames of all feeds. It compares each frame through describe(), which
 * writes 'OL', 'BAD' or the value as toJsonNumber gives it, together with the stable flag. Pattern
 * cases compile a user pattern with FramePattern::compile and hand it to the Pattern protocol's
 * parser. AutoDetectParser cases check which protocol a stream settles on, and that neither the
 * choice nor the frames depend on how the stream is cut.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AutoDetectParser.h"
#include "FramePattern.h"
#include "Protocol.h"
#include "SampleFrames.h"

namespace vesk {
namespace {

using test::kStx12340;
using test::kWordMoving;

// What one frame should come out as: "OL" for an overload, "BAD" for a rejected frame,
// otherwise the value as the reply writes it.
struct Expected {
    std::string value;
    // nullopt expects the parser to set no stability at all, since the optionals are compared as
    // they are.
    std::optional<bool> stable = std::nullopt;
};

struct Case {
    const char* name;
    std::vector<std::string> chunks;  // the reads, in order, as the port hands them over
    // All frames from every read, in order; an empty list expects no frame at all.
    std::vector<Expected> frames;
};

// Only a Weight frame has a value to write; the other kinds map to their fixed markers.
std::string describe(const ParsedFrame& frame) {
    switch (frame.kind) {
        case ParsedFrame::Kind::Overload:
            return "OL";
        case ParsedFrame::Kind::Bad:
            return "BAD";
        case ParsedFrame::Kind::Weight:
            break;
    }
    return frame.value.toJsonNumber();
}

void runCases(const std::function<std::unique_ptr<FrameParser>()>& makeParser,
              const std::vector<Case>& cases) {
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new parser per case keeps bytes held back in one case out of the next.
        auto parser = makeParser();
        std::vector<ParsedFrame> frames;
        for (const auto& chunk : testCase.chunks) {
            // Frames are gathered across feeds, so a frame finished by a later read counts the
            // same as one read whole.
            for (auto& frame : parser->feed(chunk)) {
                frames.push_back(frame);
            }
        }
        // ASSERT stops the case before the loop below could index past the shorter list.
        ASSERT_EQ(frames.size(), testCase.frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(describe(frames[i]), testCase.frames[i].value) << "frame " << i;
            EXPECT_EQ(frames[i].stable, testCase.frames[i].stable) << "frame " << i;
        }
    }
}

void runCases(Protocol protocol, const std::vector<Case>& cases) {
    runCases([protocol] { return makeFrameParser(protocol); }, cases);
}

std::unique_ptr<FrameParser> patternParser(std::string_view pattern) {
    auto compiled = FramePattern::compile(pattern);
    // An empty error string is what FramePattern::compile gives for a usable pattern.
    EXPECT_EQ(compiled.error, "") << pattern;
    return makeFrameParser(Protocol::Pattern, compiled.pattern);
}

// For frames given byte by byte as numbers.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text += static_cast<char>(value);
    }
    return text;
}

// In the cases below, the last digit before the checksum gives the decimals: here 2 makes 1234
// read 12.34, and 3 in the next case makes it 1.234.
const std::string kStx1234Dec2 =
    "\x02+0012342"
    "1D\x03";

TEST(StxFrameParser, ReadsFramesByteForByte) {
    // Beyond plain values: a wrong or lower-case checksum gives BAD, a frame split over reads is
    // joined, and bytes before an STX are skipped without any frame, whether they are a tail that
    // starts mid-frame, noise, or a frame cut off by a new STX.
    runCases(Protocol::Stx,
             {
                 {"whole number", {kStx12340}, {{"12340"}}},
                 {"two decimals", {kStx1234Dec2}, {{"12.34"}}},
                 {"three decimals",
                  {"\x02+0012343"
                   "1C\x03"},
                  {{"1.234"}}},
                 {"four decimals",
                  {"\x02+0012344"
                   "1B\x03"},
                  {{"0.1234"}}},
                 {"negative with one decimal",
                  {"\x02-0000501"
                   "19\x03"},
                  {{"-5.0"}}},
                 {"negative whole number",
                  {"\x02-0123400"
                   "19\x03"},
                  {{"-12340"}}},
                 {"zero",
                  {"\x02+0000000"
                   "1B\x03"},
                  {{"0"}}},
                 {"bad checksum",
                  {"\x02+0123400"
                   "1E\x03"},
                  {{"BAD"}}},
                 {"lower-case checksum",
                  {"\x02+0123400"
                   "1f\x03"},
                  {{"BAD"}}},
                 {"split across reads",
                  {"\x02+01", "2340",
                   "0"
                   "1",
                   "F\x03"},
                  {{"12340"}}},
                 {"two in one read", {kStx12340 + kStx1234Dec2}, {{"12340"}, {"12.34"}}},
                 {"starts mid-frame",
                  {"2340"
                   "1F\x03" +
                   kStx1234Dec2},
                  {{"12.34"}}},
                 {"noise between frames",
                  {kStx12340 + "\xff\r\n??" + kStx12340},
                  {{"12340"}, {"12340"}}},
                 {"cut-off frame then a whole one", {"\x02+0012" + kStx1234Dec2}, {{"12.34"}}},
             });
}

TEST(EqualsFrameParser, ReadsReversedFrames) {
    // Each frame is '=' and eight characters sent back to front: =04321000 turned round is
    // 00012340 and reads 12340. A trailing '-' becomes the sign, so =05.0000- is -0000.50, written
    // -0.50.
    runCases(Protocol::Equals,
             {
                 {"whole number", {"=04321000"}, {{"12340"}}},
                 {"one decimal", {"=5.432100"}, {{"1234.5"}}},
                 {"two decimals", {"=43.21000"}, {{"12.34"}}},
                 {"three decimals", {"=432.1000"}, {{"1.234"}}},
                 {"four decimals", {"=4321.000"}, {{"0.1234"}}},
                 {"negative", {"=05.0000-"}, {{"-0.50"}}},
                 {"zero", {"=00000000"}, {{"0"}}},
                 {"not a number", {"=0A321000"}, {{"BAD"}}},
                 {"split across reads", {"=043", "21", "000"}, {{"12340"}}},
                 {"two in one read", {"=04321000=43.21000"}, {{"12340"}, {"12.34"}}},
                 {"starts mid-frame", {"21000=43.21000"}, {{"12.34"}}},
                 {"cut-off frame then a whole one", {"=0432=43.21000"}, {{"12.34"}}},
                 {"noise between frames", {"=04321000\r\n=04321000"}, {{"12340"}, {"12340"}}},
             });
}

TEST(EqualsFrameParser, ReadsForwardFrames) {
    // The same eight characters in reading order; the first place is the sign, 0 or '-', so
    // =12345678 is BAD instead of a value.
    runCases(Protocol::EqualsForward,
             {
                 {"whole number", {"=00012340"}, {{"12340"}}},
                 {"two decimals", {"=00012.34"}, {{"12.34"}}},
                 {"negative", {"=-0012.34"}, {{"-12.34"}}},
                 {"sign place must be 0 or -", {"=12345678"}, {{"BAD"}}},
                 {"two in one read", {"=00012340=00000.50"}, {{"12340"}, {"0.50"}}},
             });
}

// Word A 0x22: whole number; 0x23: one decimal; 0x26: four decimals; 0x21: one fixed zero.
// Word B 0x22: negative; 0x28: in motion.
const std::string kWord12340 =
    "\x02\x22\x20\x20"
    "012340000000\r";
// In these cases only the first six of the twelve characters carry the weight: 012340 reads 12340,
// and the blanks before 1234 act as zeros, giving -123.4 with word A's one decimal.
const std::string kWordNegative =
    "\x02\x23\x22\x20"
    "  1234000000\r";

// Once a frame has been followed straight by STX, the parser takes checksums as absent and closes
// later frames at their CR. That is why, in the split case, kWordMoving comes out with nothing
// after it.
TEST(StatusWordFrameParser, ReadsFramesWithoutChecksum) {
    runCases(Protocol::StatusWord,
             {
                 // The byte after CR settles whether a checksum follows, so each case
                 // ends with the next frame's start.
                 {"whole number", {kWord12340 + "\x02\x22"}, {{"12340", true}}},
                 {"blanks for leading zeros, negative, one decimal",
                  {kWordNegative + "\x02\x22"},
                  {{"-123.4", true}}},
                 {"motion", {kWordMoving + "\x02\x22"}, {{"12340", false}}},
                 {"four decimals",
                  {"\x02\x26\x20\x20"
                   "123456000000\r"
                   "\x02\x22"},
                  {{"12.3456", true}}},
                 {"fixed trailing zero",
                  {"\x02\x21\x20\x20"
                   "001234000000\r"
                   "\x02\x22"},
                  {{"12340", true}}},
                 {"split across reads, then no wait once learnt",
                  {"\x02\x22\x20",
                   "\x20"
                   "0123",
                   "40000000\r", kWord12340 + kWordMoving},
                  {{"12340", true}, {"12340", true}, {"12340", false}}},
                 {"starts mid-frame", {"40000000\r" + kWord12340 + "\x02\x22"}, {{"12340", true}}},
             });
}

TEST(StatusWordFrameParser, ChecksTheChecksumWhenPresent) {
    // A byte after CR that is not STX is read as a checksum: 'E' checks out for kWord12340, so 'F'
    // after the same frame gives BAD, and noise after a checksum is skipped until the next STX.
    runCases(
        Protocol::StatusWord,
        {
            {"good checksums",
             {kWord12340 + "E" + kWordNegative + "b" + kWordMoving + "="},
             {{"12340", true}, {"-123.4", true}, {"12340", false}}},
            {"bad checksum", {kWord12340 + "E" + kWord12340 + "F"}, {{"12340", true}, {"BAD"}}},
            {"noise between frames",
             {kWord12340 + "E" + "\r\n\xff" + kWordMoving + "="},
             {{"12340", true}, {"12340", false}}},
        });
}

TEST(StatusWordFrameParser, TellsAChecksumOf0x02FromTheNextFrame) {
    // STX + A B C + digits + CR sums to 0x7E in its low seven bits: the checksum is 0x02.
    const std::string frame = bytes({0x02, 0x22, 0x20, 0x20}) + "999999000599\r";
    // After each CR come two 0x02 bytes. The first has to be read as the checksum and the second
    // as the next frame's STX, so both frames come out, while the last STX has nothing after it
    // and yields no frame.
    runCases(Protocol::StatusWord, {{"checksum 0x02",
                                     {frame + "\x02" + frame + "\x02" + "\x02"},
                                     {{"999999", true}, {"999999", true}}}});
}

TEST(AsciiLineParser, ReadsLines) {
    // Each line is status, weight kind and signed value with unit, then CR LF. ST sets stable, US
    // unstable, and OL gives an overload whatever the number; a missing unit, an unknown kind or a
    // value past DecimalValue's range gives BAD.
    runCases(
        Protocol::AsciiLine,
        {
            {"stable gross", {"ST,GS,+0012.34kg\r\n"}, {{"12.34", true}}},
            {"unstable net", {"US,NT,-0001.5kg\r\n"}, {{"-1.5", false}}},
            {"whole number", {"ST,GS,+012340kg\r\n"}, {{"12340", true}}},
            {"four decimals, unit after a blank", {"ST,GS,+0.1234 t\r\n"}, {{"0.1234", true}}},
            {"overload", {"OL,GS,+9999.99kg\r\n"}, {{"OL"}}},
            {"no unit", {"ST,GS,+0012.34\r\n"}, {{"BAD"}}},
            {"beyond what is kept exactly", {"ST,GS,+9999999999999kg\r\n"}, {{"BAD"}}},
            {"unknown weight kind", {"ST,XX,+0012.34kg\r\n"}, {{"BAD"}}},
            {"split across reads", {"S", "T,GS,+00", "12.34kg\r", "\n"}, {{"12.34", true}}},
            {"two in one read",
             {"ST,GS,+0012.34kg\r\nUS,GS,+0012.36kg\r\n"},
             {{"12.34", true}, {"12.36", false}}},
            {"starts mid-line", {"12.34kg\r\nST,GS,+0012.34kg\r\n"}, {{"12.34", true}}},
            {"cut-off line then a whole one", {"ST,GS,+00ST,GS,+0012.34kg\r\n"}, {{"12.34", true}}},
            {"noise between lines",
             {"ST,GS,+1.00kg\r\n\x01\xfe\nST,GS,+2.00kg\r\n"},
             {{"1.00", true}, {"2.00", true}}},
        });
}

// STX, sign, seven characters of weight with its point, a status letter, ETX.
constexpr std::string_view kStatusLetterPattern =
    R"(\x02(?<sign>[ -])(?<value>[ 0-9.]{7})(?:(?<stable>[GN])|(?<motion>M)|(?<overload>O)|U)\x03)";

TEST(PatternFrameParser, ReadsAFixedLayoutWithAStatusLetter) {
    // Named groups carry the meaning: the alternative that matched sets stable, motion or
    // overload, while U matches with none of them and leaves stability unset. E fits no
    // alternative, so that frame matches nothing and yields no frame. A point with no digit after
    // it, or two points, gives BAD.
    runCases(
        [] { return patternParser(kStatusLetterPattern); },
        {
            {"gross, stable", {"\x02  1234.5G\x03"}, {{"1234.5", true}}},
            {"net, negative", {"\x02-  12.50N\x03"}, {{"-12.50", true}}},
            {"a point without decimals", {"\x02 012340.M\x03"}, {{"BAD"}}},
            {"in motion, whole number", {"\x02  12340 M\x03"}, {{"12340", false}}},
            {"underload takes the window rule", {"\x02-    0.5U\x03"}, {{"-0.5"}}},
            {"overload", {"\x02 9999999O\x03"}, {{"OL"}}},
            {"error letter is no frame", {"\x02     0.0E\x03"}, {}},
            {"two points", {"\x02   1.2.3G\x03"}, {{"BAD"}}},
            {"split across reads", {"\x02", " ", " 12", "34.5", "G", "\x03"}, {{"1234.5", true}}},
            {"joined frames and noise",
             {"\xff\x02\x02  1234.5G\x03\x01\x02    12.0M\x03"},
             {{"1234.5", true}, {"12.0", false}}},
            {"cut-off frame then a whole one", {"\x02  12\x02  1234.5G\x03"}, {{"1234.5", true}}},
        });
}

TEST(PatternFrameParser, ReadsEachGroupsMeaning) {
    struct PatternCase {
        const char* pattern;
        std::vector<Case> cases;
    };
    // A decimals group places the point in a value that has none, so 0123452 reads 123.45; it must
    // agree with a point the value already has, and seven decimals is more than is kept. A sign
    // group takes '+', a blank or '-', drops a minus on zero, and gives BAD for any other
    // character; blanks around the value are trimmed.
    const PatternCase patterns[] = {
        {R"((?<value>\d{6})(?<decimals>\d);)",
         {{"decimals place the point", {"0123452;"}, {{"123.45"}}},
          {"no decimals", {"0123450;"}, {{"12345"}}},
          {"more decimals than kept", {"0123457;"}, {{"BAD"}}}}},
        {R"((?<value>[ 0-9.]{6})(?<decimals>\d);)",
         {{"a point that agrees", {"1234.51;"}, {{"1234.5"}}},
          {"a point that disagrees", {"1234.53;"}, {{"BAD"}}}}},
        {R"(W(?<sign>.)(?<value>[^\r]*)\r)",
         {{"plus", {"W+12\r"}, {{"12"}}},
          {"blank", {"W 12\r"}, {{"12"}}},
          {"minus", {"W-12\r"}, {{"-12"}}},
          {"minus zero", {"W-0.0\r"}, {{"0.0"}}},
          {"other sign", {"W*12\r"}, {{"BAD"}}},
          {"sign inside the value", {"W -12\r"}, {{"BAD"}}},
          {"blanks around the value", {"W+  12.5  \r"}, {{"12.5"}}},
          {"only blanks", {"W+   \r"}, {{"BAD"}}},
          {"beyond what is kept exactly", {"W+1000000000000\r"}, {{"BAD"}}}}},
        // Two layouts under one set of names; the group that matched counts.
        {R"((?J)(?:A(?<value>\d+)(?<motion>m)?;|B(?<stable>s)?(?<value>\d+);))",
         {{"first layout, moving", {"A12m;"}, {{"12", false}}},
          {"first layout, no flag", {"A12;"}, {{"12"}}},
          {"second layout, stable", {"Bs34;"}, {{"34", true}}}}},
        // A trailing repeat may go on in the next read, so the frame waits for its end.
        {R"((?<value>\d+))", {{"digits wait for the next byte", {"12", "34", "x"}, {{"1234"}}}}},
        // A stream has no start or end of a line: these never mark a frame.
        {R"(^(?<value>\d+);)", {{"start anchor", {"12;34;"}, {}}}},
    };
    // SCOPED_TRACE shows which pattern a failing case belongs to, on top of the case's own name.
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.pattern);
        runCases([&p] { return patternParser(p.pattern); }, p.cases);
    }
}

TEST(PatternFrameParser, EndsAMatchThatBacktracksWithoutEndAndReadsOn) {
    auto parser = patternParser(R"((?<value>(\d+)+)X)");
    // With (\d+)+ and no X after 64 digits, the match backtracks through ever more ways to split
    // the digits; the parser gives up at a match limit and returns one BAD frame saying so.
    const auto stuck = parser->feed(std::string(64, '1') + "Y");
    ASSERT_EQ(stuck.size(), 1u);
    EXPECT_EQ(stuck[0].kind, ParsedFrame::Kind::Bad);
    EXPECT_NE(stuck[0].problem.find("match limit"), std::string::npos) << stuck[0].problem;

    // The stuck bytes are gone: the next read alone gives 123.
    const auto next = parser->feed("123X");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].value.toJsonNumber(), "123");
}

TEST(PatternFrameParser, ALongLineWithoutFrameEndIsDroppedAndTheNextFrameRead) {
    auto parser = patternParser(R"(\x02(?<value>[^\x03]*)\x03)");
    const std::string line = "\x02" + std::string(1 << 20, '7');
    // A megabyte after STX with no ETX, fed in 4096-byte reads, must never yield a frame.
    for (std::size_t at = 0; at < line.size(); at += 4096) {
        EXPECT_TRUE(parser->feed(std::string_view(line).substr(at, 4096)).empty());
    }
    const auto frames = parser->feed(
        "\x03\x02"
        "12.5\x03");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].value.toJsonNumber(), "12.5");
    // The dropped count is one more than the line: the ETX that would have closed it is dropped
    // with it, and 12.5 is read from the next STX.
    EXPECT_EQ(parser->droppedBytes(), line.size() + 1);
}

// The example settings file ships ready-made patterns, commented out; the first is the one
// tested above.
TEST(FramePattern, ThePatternsShippedInTheExampleSettingsCompile) {
    std::ifstream example(VESK_SERVICE_SOURCE_DIR "/veskComm.ini.example");
    ASSERT_TRUE(example) << "example settings missing";
    std::vector<std::string> patterns;
    for (std::string line; std::getline(example, line);) {
        // rfind at position 0 tests for the prefix; substr(9) removes the nine characters of
        // ';Pattern='.
        if (line.rfind(";Pattern=", 0) == 0) {
            patterns.push_back(line.substr(9));
        }
    }
    ASSERT_GE(patterns.size(), 3u);
    // The first shipped pattern must equal the one tested above exactly, so the example cannot
    // drift from what is tested here.
    EXPECT_EQ(patterns[0], kStatusLetterPattern);
    for (const auto& pattern : patterns) {
        EXPECT_EQ(FramePattern::compile(pattern).error, "") << pattern;
    }
}

TEST(FramePattern, SaysWhyAPatternCannotBeUsedInBothLanguages) {
    struct ErrorCase {
        const char* pattern;
        std::vector<std::string> saying;
    };
    // Each message must hold every listed part, one from each language, and a compile error also
    // carries the regex library's own message and the offset of the fault.
    const ErrorCase cases[] = {
        {"", {"没有设置Pattern", "Pattern is empty"}},
        {R"(\x02(?<value>[0-9]+)",
         {"Pattern正则表达式无法编译", "missing closing parenthesis", "(offset 19)"}},
        {R"(\x02(?<weight>\d+)\x03)", {"缺少名为value的分组", "no group named value"}},
    };
    for (const auto& c : cases) {
        const auto compiled = FramePattern::compile(c.pattern);
        // A failed compile gives no pattern, only the message.
        EXPECT_EQ(compiled.pattern, nullptr) << c.pattern;
        for (const auto& part : c.saying) {
            EXPECT_NE(compiled.error.find(part), std::string::npos) << compiled.error;
        }
    }
}

struct DetectCase {
    const char* name;
    std::string stream;
    const char* protocol;
};

TEST(AutoDetectParser, PicksTheProtocolTheStreamSpeaks) {
    const std::vector<DetectCase> cases{
        {"stx", kStx12340 + kStx1234Dec2 + kStx12340, "stx"},
        {"status word", kWord12340 + "E" + kWord12340 + "E" + kWord12340 + "E", "status-word"},
        {"ascii line", "ST,GS,+0012.34kg\r\nST,GS,+0012.34kg\r\n", "ascii-line"},
        {"reversed equals", "=54321000=54321000=54321000", "equals"},
        {"forward equals", "=00012345=00012345", "equals-forward"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AutoDetectParser parser;
        std::vector<ParsedFrame> frames;
        // One byte per read is the finest cut a port can make.
        for (const char byte : testCase.stream) {
            for (auto& frame : parser.feed(std::string(1, byte))) {
                frames.push_back(frame);
            }
        }
        ASSERT_NE(parser.detected(), nullptr);
        EXPECT_EQ(parser.detected()->name(), testCase.protocol);
        // Detection must also release frames, not only pick a name.
        EXPECT_FALSE(frames.empty());
    }
}

TEST(AutoDetectParser, OneStrayFrameOfAnotherProtocolDoesNotHoldDetectionUp) {
    AutoDetectParser parser;
    // A whole STX frame arrives first, before eight ASCII lines.
    std::string stream = kStx12340;
    for (int i = 0; i < 8; ++i)
        stream += "ST,GS,+0012.34kg\r\n";
    for (const char byte : stream)
        parser.feed(std::string(1, byte));
    ASSERT_NE(parser.detected(), nullptr);
    EXPECT_EQ(parser.detected()->name(), "ascii-line");
}

TEST(AutoDetectParser, WaitsWhileTheStreamReadsTwoWays) {
    AutoDetectParser parser;
    // 12340 sent reversed reads as 4321000 forward: neither may win on these.
    EXPECT_TRUE(parser.feed("=04321000=04321000=04321000=00000000").empty());
    // =04321000 reads 12340 turned round and 4321000 forward, and =00000000 is 0 either way, so
    // nothing is chosen and no frame is let out.
    EXPECT_EQ(parser.detected(), nullptr);
    EXPECT_TRUE(parser.ambiguous());
    // A last digit other than 0 cannot be a forward frame's sign place.
    const auto frames = parser.feed("=54321000=54321000");
    ASSERT_NE(parser.detected(), nullptr);
    EXPECT_EQ(parser.detected()->name(), "equals");
    ASSERT_FALSE(frames.empty());
    // Once a protocol is chosen, the frames held during the wait come out; the last, =54321000
    // turned round, is 12345.
    EXPECT_EQ(frames.back().value.toJsonNumber(), "12345");
    // Later frames go straight to the chosen parser.
    EXPECT_EQ(parser.feed("=04321000").at(0).value.toJsonNumber(), "12340");
}

// The port cuts the stream wherever it likes; detection must come out the same either way.
TEST(AutoDetectParser, DetectsAlikeHoweverTheStreamIsCutIntoReads) {
    const std::vector<DetectCase> cases{
        {"forward equals", "=00012345=00012345=00012345", "equals-forward"},
        {"stx", kStx12340 + kStx1234Dec2 + kStx12340 + kStx12340, "stx"},
        {"a second protocol after the first has proved itself",
         kStx12340 + kStx12340 + "ST,GS,+0012.34kg\r\n", "stx"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AutoDetectParser oneRead;
        // The whole stream in one read, set against the same stream one byte per read.
        const std::vector<ParsedFrame> fromOneRead = oneRead.feed(testCase.stream);
        AutoDetectParser byteReads;
        std::vector<ParsedFrame> fromByteReads;
        for (const char byte : testCase.stream) {
            for (auto& frame : byteReads.feed(std::string(1, byte)))
                fromByteReads.push_back(frame);
        }
        ASSERT_NE(oneRead.detected(), nullptr);
        ASSERT_NE(byteReads.detected(), nullptr);
        EXPECT_EQ(oneRead.detected()->name(), testCase.protocol);
        EXPECT_EQ(byteReads.detected()->name(), testCase.protocol);
        // The frames must agree one for one, in count and in what describe() writes for each.
        ASSERT_EQ(fromOneRead.size(), fromByteReads.size());
        for (std::size_t i = 0; i < fromOneRead.size(); ++i)
            EXPECT_EQ(describe(fromOneRead[i]), describe(fromByteReads[i])) << "frame " << i;
    }
}

// An empty scale a little below zero: the sign at the end cannot be a forward frame's digit.
TEST(AutoDetectParser, ANegativeReadingSettlesATwoWayStream) {
    AutoDetectParser parser;
    EXPECT_TRUE(parser.feed("=04321000=04321000").empty());
    // Turned round, =0200000- is -0000020, which reads -20.
    const auto frames = parser.feed("=0200000-");
    ASSERT_NE(parser.detected(), nullptr);
    EXPECT_EQ(parser.detected()->name(), "equals");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().value.toJsonNumber(), "-20");
}

}  // namespace
}  // namespace vesk
