/*
 * Tests the serial line search in three layers. LineSearch judges captured bytes against a set of
 * parser candidates and chooses among verdicts. LineProbe opens each common line setting in turn
 * through an injected open function and collects one sample per setting. The ProbeReport functions
 * render those samples as text. ScriptedPort replays the bytes scripted for a setting and advances
 * a fake monotonic clock by each read's timeout, while the LineProbeTest fixture refuses any
 * setting missing from its script. Together the tests cover detection, cleanliness, the choice
 * rule, the order of settings, early stops and report wording.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "AutoDetectParser.h"
#include "FakeMonotonicClock.h"
#include "LineProbe.h"
#include "LineSearch.h"
#include "ProbeReport.h"
#include "SampleFrames.h"
#include "ServiceSettings.h"

namespace vesk {
namespace {

using test::kStx12340;

// A checksum of two zeros, which the report shows as "30 30" before the frame's end.
const std::string kStxZeroChecksum =
    "\x02+0123400"
    "00\x03";

// Used two or three times in a row, since a single frame is not enough for detection.
const std::string kAscii = "ST,GS,+0012.34kg\r\n";
// What an indicator's bytes look like at the wrong speed.
const std::string kNoise = "\x8f\x11\xfe\x02\x55\xe0\x3f\x80";

// Concatenates text count times; a count of zero or less gives an empty string.
std::string times(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

TEST(LineSearchTest, JudgesWhatTheBytesHeardAtOneSettingReadAs) {
    // detected is the protocol the verdict settles on, empty for none; stxValid and stxBad are the
    // counts reported in the stx reading.
    struct Case {
        const char* what;
        std::string bytes;
        std::string detected;
        bool clean;
        int stxValid;
        int stxBad;
    };
    const std::vector<Case> cases{
        {"frames of one protocol", times(kStx12340, 3), "stx", true, 3, 0},
        {"noise", times(kNoise, 20), "", false, 0, 0},
        {"a single frame proves nothing", kNoise + kStx12340, "", false, 1, 0},
        {"a bad frame among good ones", kStx12340 + kStxZeroChecksum + times(kStx12340, 2), "stx",
         false, 3, 1},
        {"another protocol", times(kAscii, 2), "ascii-line", true, 0, 0},
    };
    // makeDetectionCandidates is passed as a factory, not called here; the verdict holds one
    // reading per candidate, in candidate order, with stx first.
    const LineSearch search(makeDetectionCandidates);
    for (const auto& c : cases) {
        const LineVerdict verdict = search.judge(c.bytes);
        EXPECT_EQ(verdict.detected, c.detected) << c.what;
        EXPECT_EQ(verdict.clean(), c.clean) << c.what;
        ASSERT_EQ(verdict.readings.size(), makeDetectionCandidates().size()) << c.what;
        const ProtocolReading& stx = verdict.readings.front();
        ASSERT_EQ(stx.protocol, "stx");
        EXPECT_EQ(stx.validFrames, c.stxValid) << c.what;
        EXPECT_EQ(stx.badFrames, c.stxBad) << c.what;
    }
}

// With a protocol set, the service looks only for the speed at which that protocol reads.
TEST(LineSearchTest, TheServicesSearchTriesOnlyTheProtocolSet) {
    struct Case {
        Protocol set;
        std::string bytes;
        std::string detected;
    };
    const std::vector<Case> cases{
        {Protocol::Auto, times(kStx12340, 3), "stx"},
        {Protocol::AsciiLine, times(kStx12340, 3), ""},
        {Protocol::AsciiLine, times(kAscii, 3), "ascii-line"},
    };
    // searchCandidates turns the settings into a candidate factory; with AsciiLine set, stx frames
    // go undetected, while Auto finds them.
    for (const auto& c : cases) {
        ServiceSettings settings;
        settings.protocol = c.set;
        EXPECT_EQ(LineSearch(searchCandidates(settings)).judge(c.bytes).detected, c.detected)
            << protocolName(c.set);
    }
}

// The site's own pattern is the one candidate when it is set; one that does not compile reads
// nothing rather than leaving the search with a parser that is not there.
TEST(LineSearchTest, ASetPatternIsTheOnlyCandidateAndABrokenOneReadsNothing) {
    ServiceSettings settings;
    settings.protocol = Protocol::Pattern;
    settings.pattern = R"(\x02(?<sign>[ -])(?<value>[ 0-9.]{7})(?<stable>[GN])\x03)";
    // Three pattern frames followed by three stx frames: only "pattern" is detected, because the
    // set pattern is the only candidate.
    const auto heard = times("\x02  1234.5G\x03", 3) + times(kStx12340, 3);
    EXPECT_EQ(LineSearch(searchCandidates(settings)).judge(heard).detected, "pattern");

    // The group is never closed, so the pattern fails to compile; the factory then yields no
    // candidates and the search detects nothing.
    settings.pattern = "(?<value>\\d+";
    const auto candidates = searchCandidates(settings)();
    EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(LineSearch(searchCandidates(settings)).judge(heard).detected, "");
}

// Builds a verdict with all-zero stx and ascii-line readings. When detected names one of them,
// that reading gets the valid and bad counts and a 12340 weight frame, and the verdict's detected
// is set. For example, verdict("stx", 9, 1) has stx at 9 valid and 1 bad.
LineVerdict verdict(const std::string& detected, int valid, int bad) {
    LineVerdict result;
    result.readings.push_back({"stx", 0, 0, 0, std::nullopt});
    result.readings.push_back({"ascii-line", 0, 0, 0, std::nullopt});
    if (!detected.empty()) {
        for (auto& reading : result.readings) {
            if (reading.protocol == detected) {
                reading = {detected, valid, bad, valid, ParsedFrame::weight({12340, 0})};
            }
        }
        result.detected = detected;
    }
    return result;
}

TEST(LineSearchTest, ChoosesTheFirstCleanSettingElseTheOneWithMostFrames) {
    const LineVerdict none = verdict("", 0, 0);
    struct Case {
        const char* what;
        std::vector<LineVerdict> verdicts;
        std::optional<std::size_t> chosen;
    };
    // In the second case, index 1 has a bad frame, index 2 is clean with 2 frames and index 3 is
    // clean with 9: choose returns 2, the first clean one. Without a clean one, 7 frames at index
    // 2 beat 3 at index 0, and equal verdicts go to the lower index.
    const std::vector<Case> cases{
        {"nothing read anywhere", {none, none, none}, std::nullopt},
        {"the first clean one, not the one with most frames",
         {none, verdict("stx", 9, 1), verdict("stx", 2, 0), verdict("stx", 9, 0)},
         2},
        {"without a clean one, the most frames",
         {verdict("stx", 3, 1), none, verdict("ascii-line", 7, 2)},
         2},
        {"a tie goes to the first", {verdict("stx", 7, 1), verdict("stx", 7, 1)}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineSearch::choose(c.verdicts), c.chosen) << c.what;
    }
}

TEST(LineSearchTest, TriesEachCommonSpeedAs8N1Then7E1) {
    std::vector<std::string> tried;
    // Ten settings in all: five speeds from 1200 to 19200, each tried as 8N1 and then as 7E1, all
    // on the port named.
    for (const auto& line : LineSearch::commonSettings("COM3")) {
        EXPECT_EQ(line.portName, "COM3");
        tried.push_back(describeLine(line));
    }
    EXPECT_EQ(tried, (std::vector<std::string>{"1200 8N1", "1200 7E1", "2400 8N1", "2400 7E1",
                                               "4800 8N1", "4800 7E1", "9600 8N1", "9600 7E1",
                                               "19200 8N1", "19200 7E1"}));
}

// A port that hears, at each line setting, what the map gives for it, in one read per listen;
// a setting the map lacks is refused as some adapters refuse 7 data bits.
class ScriptedPort final : public SerialPort {
  public:
    ScriptedPort(std::string bytes, test::FakeMonotonicClock& clock)
        : bytes_(std::move(bytes)), clock_(clock) {}
    ReadResult read(char* buffer, std::size_t capacity, int timeoutMs) override {
        // Each read costs its whole timeout on the fake clock, as a read that waits its full time
        // would, so time measured on clock_ moves on with every read.
        clock_.advance(timeoutMs);
        // Hands over as much of the script as fits and removes it; once the script is empty, reads
        // return zero bytes.
        const std::size_t count = std::min(capacity, bytes_.size());
        bytes_.copy(buffer, count);
        bytes_.erase(0, count);
        return {count, false, {}};
    }
    // The port never reports itself gone, so only the script decides what the probe hears.
    bool stillPresent() const override { return true; }

  private:
    std::string bytes_;
    test::FakeMonotonicClock& clock_;
};

class LineProbeTest : public ::testing::Test {
  protected:
    // The open function records each attempted setting in opened_. It returns a ScriptedPort for
    // the matching script entry, or fills error and returns null when the setting has no entry.
    // The probe then runs on COM3 with stop_ and the given sample sink.
    LineProbe::Outcome run(const std::function<bool(const LineSample&)>& onSample) {
        const LineProbe probe(
            [this](const SerialSettings& line, std::string& error) -> std::unique_ptr<SerialPort> {
                opened_.push_back(describeLine(line));
                const auto heard = script_.find(describeLine(line));
                if (heard == script_.end()) {
                    error = "refused " + describeLine(line);
                    return nullptr;
                }
                return std::make_unique<ScriptedPort>(heard->second, clock_);
            },
            makeDetectionCandidates, clock_, 1000);
        return probe.run("COM3", stop_, onSample);
    }

    // Returns true after every sample, so the probe goes through all the settings.
    static bool keepGoing(const LineSample&) { return true; }

    // Keyed by describeLine text such as "4800 8N1".
    std::map<std::string, std::string> script_;
    std::vector<std::string> opened_;
    test::FakeMonotonicClock clock_;
    // Never set here, so only the sink or a failed first open can end a run early.
    std::atomic<bool> stop_{false};
};

TEST_F(LineProbeTest, FindsTheSettingWhereTheIndicatorReadsPastRefusedOnes) {
    for (const auto* line : {"1200 8N1", "2400 8N1", "9600 8N1", "19200 8N1"}) {
        // Only 8N1 settings are scripted, so every 7E1 open is refused and shows up as that
        // sample's openError.
        script_[line] = times(kNoise, 10);
    }
    script_["4800 8N1"] = times(kStx12340, 4);
    const auto outcome = run(keepGoing);
    ASSERT_NE(outcome.found(), nullptr);
    EXPECT_EQ(describeLine(outcome.found()->line), "4800 8N1");
    EXPECT_EQ(outcome.found()->verdict.detected, "stx");
    // All ten settings are sampled although 4800 8N1 reads cleanly, and refusals after a first
    // successful open leave outcome.openError empty.
    EXPECT_EQ(outcome.samples.size(), 10u);
    EXPECT_EQ(outcome.samples[1].openError, "refused 1200 7E1");
    EXPECT_TRUE(outcome.openError.empty());
}

TEST_F(LineProbeTest, APortThatWillNotOpenEndsTheSearchAtOnce) {
    // With an empty script the very first open is refused; that ends the run after one attempt,
    // with the reason in outcome.openError.
    const auto outcome = run(keepGoing);
    EXPECT_EQ(outcome.openError, "refused 1200 8N1");
    EXPECT_EQ(opened_, std::vector<std::string>{"1200 8N1"});
    EXPECT_EQ(outcome.found(), nullptr);
}

TEST_F(LineProbeTest, TheSinkCanEndTheSearchAtTheFirstCleanFind) {
    for (const auto& line : LineSearch::commonSettings("COM3")) {
        script_[describeLine(line)] = times(kStx12340, 3);
    }
    // Every setting reads cleanly, and the sink returns false on a clean verdict, so the run stops
    // after the first setting.
    const auto outcome = run([](const LineSample& sample) { return !sample.verdict.clean(); });
    EXPECT_EQ(opened_, std::vector<std::string>{"1200 8N1"});
    ASSERT_NE(outcome.found(), nullptr);
    EXPECT_EQ(describeLine(outcome.found()->line), "1200 8N1");
}

TEST(ProbeReportTest, ShowsBytesAsHexAndPrintableText) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string hex;
        std::string text;
    };
    // Empty input gives two empty strings; bytes outside printable ASCII, including 0x7F and 0xFF,
    // print as '.', while the space and '~' print as themselves; a limit of 4 keeps only the first
    // four bytes.
    const std::vector<Case> cases{
        {"", 64, "", ""},
        {"\x02+01\x03\xff\x7f~ ", 64, "02 2B 30 31 03 FF 7F 7E 20", ".+01...~ "},
        {"ABCDEF", 4, "41 42 43 44", "ABCD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexBytes(c.bytes, c.limit), c.hex) << c.text;
        EXPECT_EQ(printableBytes(c.bytes, c.limit), c.text) << c.text;
    }
}

TEST(ProbeReportTest, SaysWhatEachProtocolReadAndWhichWon) {
    LineSample sample;
    sample.line = {"COM3", 4800, 7, Parity::Even, 1};
    sample.bytes = kStxZeroChecksum + times(kStx12340, 8);
    // byteCount is set 100 above the captured length, and the header's 208 comes from it, so the
    // report counts every byte heard, not just those kept.
    sample.byteCount = sample.bytes.size() + 100;
    sample.verdict = LineSearch(makeDetectionCandidates).judge(sample.bytes);

    const std::string report = describeSample(sample);
    EXPECT_NE(report.find("4800 7E1: 208 字节 bytes\n"), std::string::npos) << report;
    EXPECT_NE(report.find("hex:  02 2B 30 31 32 33 34 30 30 30 30 03 02"), std::string::npos)
        << report;
    // A trailing " ..." marks that the hex dump was cut short.
    EXPECT_NE(report.find(" ...\n"), std::string::npos) << "the cut is not shown: " << report;
    EXPECT_NE(report.find("stx: 8 有效帧 valid, 1 错误帧 bad, 读数 reading: 12340\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("=> stx (有错误帧 with bad frames)\n"), std::string::npos) << report;
    // Protocols that read nothing are left out of the report.
    EXPECT_EQ(report.find("ascii-line"), std::string::npos) << "silent protocols listed";
}

// '=' frames read validly both reversed and forward: neither is chosen, and the report says
// what each reads so that the installer can pick by the indicator's display.
TEST(ProbeReportTest, AStreamTwoProtocolsReadAlikeIsLeftToTheInstaller) {
    LineSample sample;
    sample.line = {"COM3", 9600, 8, Parity::None, 1};
    // Each frame reads as 12340 under equals and as 4321000 under equals-forward, so the verdict
    // detects nothing and choose returns nullopt.
    sample.bytes = times("=04321000", 4);
    sample.byteCount = sample.bytes.size();
    sample.verdict = LineSearch(makeDetectionCandidates).judge(sample.bytes);
    EXPECT_EQ(sample.verdict.detected, "");
    EXPECT_EQ(LineSearch::choose({sample.verdict}), std::nullopt);

    EXPECT_NE(describeSample(sample).find("several protocols read alike"), std::string::npos)
        << describeSample(sample);
    // The advice names the port and line setting, and gives one Protocol= line per reading so the
    // installer can match it against the indicator's display.
    const std::string advice = describeUndecided(sample);
    EXPECT_NE(advice.find("COM3 9600 8N1"), std::string::npos) << advice;
    EXPECT_NE(advice.find("Protocol=equals 读数 reading 12340\n"), std::string::npos) << advice;
    EXPECT_NE(advice.find("Protocol=equals-forward 读数 reading 4321000\n"), std::string::npos)
        << advice;
}

}  // namespace
}  // namespace vesk
