#include "ProbeReport.h"

#include <algorithm>
#include <cstdio>

#include "ServiceSettings.h"

namespace vesk {
namespace {

std::string describeReading(const ProtocolReading& reading) {
    std::string text = "    " + reading.protocol + ": " + std::to_string(reading.validFrames) +
                       " 有效帧 valid, " + std::to_string(reading.badFrames) + " 错误帧 bad";
    if (reading.lastValid) {
        const ParsedFrame& frame = *reading.lastValid;
        text += frame.kind == ParsedFrame::Kind::Overload
                    ? ", 读数 reading: 超载 overload"
                    : ", 读数 reading: " + frame.value.toJsonNumber();
    }
    return text + "\n";
}

std::string describeOutcome(const LineVerdict& verdict) {
    if (!verdict.detected.empty()) {
        return "    => " + verdict.detected +
               (verdict.clean() ? "" : " (有错误帧 with bad frames)") + "\n";
    }
    int alike = 0;
    for (const auto& reading : verdict.readings) {
        alike += reading.longestValidRun >= 2 ? 1 : 0;
    }
    if (alike > 1) {
        return "    => 多个协议同样可读，无法选择 several protocols read alike, none chosen\n";
    }
    return "    => 无协议可读 no protocol reads this\n";
}

}  // namespace

std::string hexBytes(std::string_view bytes, std::size_t limit) {
    std::string text;
    for (const unsigned char byte : bytes.substr(0, std::min(limit, bytes.size()))) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    return text;
}

std::string printableBytes(std::string_view bytes, std::size_t limit) {
    std::string text;
    for (const char byte : bytes.substr(0, std::min(limit, bytes.size()))) {
        text += byte >= 0x20 && byte < 0x7f ? byte : '.';
    }
    return text;
}

std::string describeSample(const LineSample& sample) {
    if (!sample.openError.empty()) {
        return "  " + describeLine(sample.line) + ": 无法使用 cannot use: " + sample.openError +
               "\n";
    }
    std::string text = "  " + describeLine(sample.line) + ": " + std::to_string(sample.byteCount) +
                       " 字节 bytes\n";
    if (sample.byteCount == 0) {
        return text + "    => 未收到数据 nothing received\n";
    }
    const std::string more = sample.byteCount > kShownBytes ? " ..." : "";
    text += "    hex:  " + hexBytes(sample.bytes, kShownBytes) + more + "\n";
    text += "    text: " + printableBytes(sample.bytes, kShownBytes) + more + "\n";
    for (const auto& reading : sample.verdict.readings) {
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

}  // namespace vesk
