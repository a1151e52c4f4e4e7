#include "TcpEndpoint.h"

#include <charconv>

#include "platform/Text.h"

namespace vesk {
namespace {

constexpr std::string_view kScheme = "tcp://";

std::optional<int> parsePort(std::string_view text) {
    int port = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, port);
    // The whole text must be the number. "4001x" fails on the end pointer, "" on emptiness, and
    // "0", "-1" or "70000" on the range.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// Splits "HOST:PORT" or "[V6]:PORT" into its host and the text after the colon.
bool splitHostAndPort(std::string_view rest, std::string_view& host, std::string_view& port,
                      std::string& problem) {
    std::size_t colon = 0;
    // In bracketed form the host lies between the brackets and the colon must follow ']' at once.
    // "[::1]:4001" gives host "::1" and port "4001"; "[::1]" has no port.
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) {
            problem = "IPv6地址缺少右方括号";
            return false;
        }
        host = rest.substr(1, close - 1);
        colon = close + 1;
        if (colon >= rest.size() || rest[colon] != ':') {
            problem = "缺少端口号";
            return false;
        }
    } else {
        // The last colon splits host from port. "::1:4001" would leave a host holding a colon, so
        // an unbracketed IPv6 address is refused.
        colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            problem = "缺少端口号";
            return false;
        }
        host = rest.substr(0, colon);
        if (host.find(':') != std::string_view::npos) {
            problem = "IPv6地址须写在方括号中，如tcp://[::1]:4001";
            return false;
        }
    }
    // The port text may be empty here; parsePort refuses it.
    port = rest.substr(colon + 1);
    return true;
}

}  // namespace

std::string TcpEndpoint::uri() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(kScheme) + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool namesTcpEndpoint(std::string_view portName) {
    return portName.size() >= kScheme.size() &&
           equalsIgnoreAsciiCase(portName.substr(0, kScheme.size()), kScheme);
}

std::optional<TcpEndpoint> parseTcpEndpoint(std::string_view portName, std::string& problem) {
    if (!namesTcpEndpoint(portName)) {
        problem = "不是以tcp://开头";
        return std::nullopt;
    }
    std::string_view host;
    std::string_view portText;
    if (!splitHostAndPort(portName.substr(kScheme.size()), host, portText, problem)) {
        return std::nullopt;
    }
    if (host.empty()) {
        problem = "缺少主机名或地址";
        return std::nullopt;
    }
    for (const char c : host) {
        // Control characters, space, slash and brackets are refused. Bytes of 0x80 and above pass,
        // since the comparison is unsigned.
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '[' || c == ']') {
            problem = "主机名" + std::string(host) + "含有不允许的字符";
            return std::nullopt;
        }
    }
    const auto port = parsePort(portText);
    if (!port) {
        problem = "端口号" + std::string(portText) + "无效，须为1到65535";
        return std::nullopt;
    }
    return TcpEndpoint{std::string(host), *port};
}

}  // namespace vesk
