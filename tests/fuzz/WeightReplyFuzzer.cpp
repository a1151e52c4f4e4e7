// The weight reply path from the wire to the panel: the client's reply for any status and
// body, the poller's reading of it, and the weight text shown.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "FuzzCheck.h"
#include "platform/Http.h"
#include "platform/Text.h"
#include "weigh/JsonText.h"
#include "weigh/WeightClient.h"
#include "weigh/WeightFormat.h"
#include "weigh/WeightReading.h"

namespace {

using namespace vesk;
using fuzz::require;

constexpr int kStatuses[] = {200, 204, 299, 404, 500, 503, 302, 100, -1, 0};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The "0.####" shape: an optional minus, digits, and up to four decimals without a trailing
// zero; never "-0".
bool isPanelWeight(const std::string& text) {
    std::size_t at = text.starts_with('-') ? 1 : 0;
    const std::size_t digitsStart = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    if (at == digitsStart || text == "-0")
        return false;
    if (at == text.size())
        return true;
    if (text[at] != '.')
        return false;
    const std::size_t decimals = text.size() - at - 1;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return decimals >= 1 && decimals <= 4 && text.back() != '0';
}

HttpResponse responseFrom(const std::uint8_t* data, std::size_t size) {
    HttpResponse response;
    response.status = kStatuses[data[0] % std::size(kStatuses)];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The high bit makes the rest the HTTP client's error text instead of the body: that
    // text reaches the failure reply too.
    if ((data[0] & 0x80) != 0)
        response.error = std::move(rest);
    else
        response.body = std::move(rest);
    return response;
}

void checkShownWeight(const WeightReading& reading) {
    const std::string weight = formatWeight(reading.value);
    require(isPanelWeight(weight), "the panel weight has the 0.#### shape", weight);
    require(formatWeight(weight) == weight, "a panel weight formats to itself", weight);
    readingColour(isStableText(reading.stable), weight, reading.value, reading.time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const HttpResponse response = responseFrom(data, size);
    const WeightClientReply reply = weightClientReply(response);
    require(isValidUtf8(reply.text), "the client's reply is UTF-8", reply.text);

    const auto json = parseJsonText(reply.text);
    if (reply.failed) {
        require(json.has_value(), "the client's own reply is JSON", reply.text);
        require(jsonIntMember(*json, "code") == -1, "the client's own reply has code -1",
                reply.text);
    }
    // An object or array the service sent is handed on written out, and writing that out
    // again changes nothing. (A string value is handed on as its own text.)
    const auto sent = parseJsonText(response.body);
    if (!reply.failed && sent && (sent->is_object() || sent->is_array()))
        require(json && writeJsonCompact(*json) == reply.text,
                "a reply written out again is unchanged", reply.text);

    const WeightReply read = readWeightReply(reply.text);
    if (reply.failed)
        require(read.kind == WeightReply::Kind::Failure, "the poller counts a failed read",
                reply.text);
    if (read.kind == WeightReply::Kind::Reading)
        checkShownWeight(read.reading);
    return 0;
}
