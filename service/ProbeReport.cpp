/*
 * Builds the probe's report text, with every message given in Chinese and then English. For each
 * line setting tried, describeSample shows the bytes heard as hex and as printable text, capped at
 * kShownBytes. It adds one line for each protocol that found any frame, then the verdict.
 * describeUndecided lists the protocols that read alike together with what each read, and
 * serialSectionText renders the [Serial] lines from serialSettingsEntries.
 */
#include "ProbeReport.h"

#include <algorithm>
#include <cstdio>

#include "ServiceSettings.h"

namespace vesk {
namespace {

std::string readingText(const ProtocolReading& reading) {
    // Without a valid frame there is nothing to show; describeReading only asks for the text when
    // lastValid is set.
    if (!reading.lastValid) {
        return "";
    }
    // An overload frame carries no value, so a fixed word stands in for it; otherwise toJsonNumber
    // keeps the indicator's own digits.
    return reading.lastValid->kind == ParsedFrame::Kind::Overload
               ? "超载 overload"
               : reading.lastValid->value.toJsonNumber();
}

std::string describeReading(const ProtocolReading& reading) {
    std::string text = "    " + reading.protocol + ": " + std::to_string(reading.validFrames) +
                       " 有效帧 valid, " + std::to_string(reading.badFrames) + " 错误帧 bad";
    if (reading.lastValid) {
        text += ", 读数 reading: " + readingText(reading);
    }
    return text + "\n";
}

std::string describeOutcome(const LineVerdict& verdict) {
    // A detected protocol wins, with a note when its verdict is not clean; only without one does
    // the report tell several alike readers apart from no reader at all.
    if (!verdict.detected.empty()) {
        return "    => " + verdict.detected +
               (verdict.clean() ? "" : " (有错误帧 with bad frames)") + "\n";
    }
    if (!verdict.readAlike().empty()) {
        return "    => 多个协议同样可读，无法选择 several protocols read alike, none chosen\n";
    }
    return "    => 无协议可读 no protocol reads this\n";
}

}  // namespace

std::string hexBytes(std::string_view bytes, std::size_t limit) {
    std::string text;
    // At most `limit` bytes; a shorter input is shown whole.
    for (const unsigned char byte : bytes.substr(0, std::min(limit, bytes.size()))) {
        // Two hex digits plus the terminating zero fit in four chars, e.g. byte 0x0A gives "0A",
        // and {0x02, 0x41} gives "02 41".
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    return text;
}

std::string printableBytes(std::string_view bytes, std::size_t limit) {
    std::string text;
    for (const char byte : bytes.substr(0, std::min(limit, bytes.size()))) {
        // Where char is signed, bytes from 0x80 up are negative and fail the test, so they print
        // as dots too; 0x7F prints as a dot as well.
        text += byte >= 0x20 && byte < 0x7f ? byte : '.';
    }
    return text;
}

std::string describeSample(const LineSample& sample) {
    // A setting the port could not be opened at has no bytes to show, so the error replaces the
    // rest.
    if (!sample.openError.empty()) {
        return "  " + describeLine(sample.line) + ": 无法使用 cannot use: " + sample.openError +
               "\n";
    }
    std::string text = "  " + describeLine(sample.line) + ": " + std::to_string(sample.byteCount) +
                       " 字节 bytes\n";
    if (sample.byteCount == 0) {
        return text + "    => 未收到数据 nothing received\n";
    }
    // Both lines get " ..." when more was heard than shown, e.g. 100 bytes show the first 64
    // followed by " ...".
    const std::string more = sample.byteCount > kShownBytes ? " ..." : "";
    text += "    hex:  " + hexBytes(sample.bytes, kShownBytes) + more + "\n";
    text += "    text: " + printableBytes(sample.bytes, kShownBytes) + more + "\n";
    for (const auto& reading : sample.verdict.readings) {
        // Protocols that found neither a valid nor a bad frame are left out of the list.
        if (reading.validFrames + reading.badFrames > 0) {
            text += describeReading(reading);
        }
    }
    return text + describeOutcome(sample.verdict);
}

std::string serialSectionText(const SerialSettings& line, const std::string& protocol) {
    std::string text = "[Serial]\n";
    for (const auto& [key, value] : serialSettingsEntries(line, protocol)) {
        text += key + "=" + value + "\n";
    }
    return text;
}

std::string describeUndecided(const LineSample& sample) {
    std::string text = "结果 result: " + sample.line.portName + " " + describeLine(sample.line) +
                       "，协议未定 protocol undecided:";
    // One line per protocol that read alike, so the operator can compare each reading with the
    // indicator's display.
    for (const auto* reading : sample.verdict.readAlike()) {
        text += "\n  Protocol=" + reading->protocol + " 读数 reading " + readingText(*reading);
    }
    return text +
           "\n请对照仪表的显示选出读数相同的协议，写入 bin\\veskComm.ini [Serial] "
           "Protocol=，再运行一次"
           "\npick the one whose reading matches the indicator's display, set it as Protocol= in "
           "bin\\veskComm.ini [Serial] and run the probe again\n";
}

}  // namespace vesk
