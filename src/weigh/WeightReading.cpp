/*
 * Turns the weight service's JSON reply into a failure, a reading or an error text, and derives
 * the panel colour and the service URL from settings. A non-zero "code" marks a failure. Otherwise
 * the reading's fields are taken as text from the "comm" object.
 */
#include "weigh/WeightReading.h"

#include "platform/Text.h"
#include "weigh/JsonText.h"
#include "weigh/WeightColours.h"
#include "weigh/WeightFormat.h"

namespace vesk {

WeightReply readWeightReply(const std::string& reply) {
    WeightReply result;
    std::string parseError;
    const auto json = parseJsonText(reply, &parseError);
    if (!json) {
        result.error = "the weight reply is not JSON: " + parseError;
        return result;
    }
    // An absent or non-numeric "code" reads as 0, so such a reply is judged by whether it has a
    // "comm" object.
    if (jsonIntMember(*json, "code") != 0) {
        result.kind = WeightReply::Kind::Failure;
        result.failure = {jsonTextMember(*json, "message"), jsonTextMember(*json, "_COMMON_CODE_")};
        return result;
    }
    const JsonValue* comm = jsonObjectMember(*json, "comm");
    if (comm == nullptr) {
        result.error = "the weight reply has \"code\" 0 but no \"comm\" object";
        return result;
    }
    result.kind = WeightReply::Kind::Reading;
    // Numbers become their JSON text, so a value of 12340 reads as "12340".
    result.reading = {jsonTextMember(*comm, "value"), jsonTextMember(*comm, "stable"),
                      jsonTextMember(*comm, "time")};
    return result;
}

bool isStableText(const std::string& stable) {
    return equalsIgnoreAsciiCase(stable, "true");
}

std::uint32_t readingColour(bool stable, const std::string& weightNow,
                            const std::string& weightPrev, const std::string& weightPrev2) {
    if (!stable)
        return clRed;
    const double now = weightTextToNumber(weightNow);
    // Lime needs the last three readings to be equal as numbers, and the current text must not be
    // "0".
    const bool steady = weightNow != "0" && weightTextToNumber(weightPrev) == now &&
                        weightTextToNumber(weightPrev2) == now;
    return steady ? clLime : clBlack;
}

std::string weightUrl(const std::string& commHost) {
    return "http://" + commHost + ":44444/getdata";
}

// "localhost" or any other host name does not count. Only the address itself, or a URL that starts
// with the local one, is local.
bool isLocalCommHost(const std::string& commHost) {
    constexpr std::string_view kLocalUrl = "http://127.0.0.1:44444";
    return equalsIgnoreAsciiCase(commHost, "127.0.0.1") ||
           (commHost.size() >= kLocalUrl.size() &&
            equalsIgnoreAsciiCase(std::string_view(commHost).substr(0, kLocalUrl.size()),
                                  kLocalUrl));
}

}  // namespace vesk
