/*
 * Opens an indicator's stream over TCP. It readies the system's sockets, looks up the host within
 * a time limit, and tries each address in turn under one shared connect time-out through
 * connectInTurn. On success it turns on keepalive and wraps the socket in a TcpConnection that
 * owns it and only reads. Every failure comes back as a tcp_messages text naming the endpoint.
 */
#include "TcpPort.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ResultWithin.h"
#include "TcpSocket.h"

namespace vesk {
namespace {

struct Lookup {
    int status = 0;
    std::vector<tcp_socket::Address> addresses;
};

// AF_UNSPEC returns both IPv4 and IPv6 addresses. AI_NUMERICSERV fits the port passed as decimal
// text. The addresses are copied into the result so the list can be freed here.
Lookup lookUp(const TcpEndpoint& endpoint) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    // On a failed lookup found stays null, so the loop below adds nothing.
    addrinfo* found = nullptr;
    Lookup lookup;
    const std::string service = std::to_string(endpoint.port);
    lookup.status = getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        tcp_socket::Address address;
        // sockaddr_storage is sized to hold an address of any family.
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<socklen_t>(entry->ai_addrlen);
        address.family = entry->ai_family;
        lookup.addresses.push_back(address);
    }
    if (found != nullptr) {
        freeaddrinfo(found);
    }
    return lookup;
}

class TcpConnection final : public SerialPort {
  public:
    // The connection owns the socket and closes it on destruction; copying is deleted so only one
    // object ever closes it.
    explicit TcpConnection(tcp_socket::Socket socket) : socket_(socket) {}
    ~TcpConnection() override { tcp_socket::closeSocket(socket_); }
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // No data within the time-out and a read that found nothing both give an empty result. A count
    // of 0 is the server closing the stream; any other failure carries the system's reason.
    ReadResult read(char* buffer, std::size_t capacity, int timeoutMs) override {
        if (!tcp_socket::waitReadable(socket_, timeoutMs)) {
            return {};
        }
        std::string reason;
        const std::ptrdiff_t count = tcp_socket::receive(socket_, buffer, capacity, reason);
        if (count > 0) {
            return {static_cast<std::size_t>(count), false, {}};
        }
        if (count == tcp_socket::kNothingYet) {
            return {};
        }
        return {0, true,
                count == 0 ? tcp_messages::closedByServer() : tcp_messages::readFailed(reason)};
    }

    // A lost server shows in the reads: the end of the stream, a reset or a failed keepalive.
    bool stillPresent() const override { return true; }

  private:
    tcp_socket::Socket socket_;
};

}  // namespace

std::unique_ptr<SerialPort> openTcpPort(const TcpEndpoint& endpoint, std::string& error) {
    std::string reason;
    if (!tcp_socket::ready(reason)) {
        error = tcp_messages::connectFailed(endpoint, reason);
        return nullptr;
    }
    // The endpoint is captured by value, so the lookup holds no reference into this frame.
    const auto lookup = resultWithin([endpoint] { return lookUp(endpoint); },
                                     std::chrono::milliseconds(TcpPortLimits::kLookupTimeoutMs));
    // An empty result means the lookup did not finish within kLookupTimeoutMs.
    if (!lookup) {
        error = tcp_messages::lookupTimedOut(endpoint);
        return nullptr;
    }
    // A lookup that succeeds with no addresses is a failure too.
    if (lookup->status != 0 || lookup->addresses.empty()) {
        error = tcp_messages::lookupFailed(endpoint, tcp_socket::lookupError(lookup->status));
        return nullptr;
    }
    const auto& addresses = lookup->addresses;
    tcp_socket::Socket connected = tcp_socket::kNoSocket;
    // Each attempt overwrites `connected`, so after a success it holds that attempt's socket.
    const auto tryAddress = [&](std::size_t index, int timeoutMs, std::string& why) {
        connected = tcp_socket::connectWithin(addresses[index], timeoutMs, why);
        return connected != tcp_socket::kNoSocket;
    };
    if (connectInTurn(addresses.size(), tryAddress, reason) >= 0) {
        tcp_socket::keepAlive(connected);
        return std::make_unique<TcpConnection>(connected);
    }
    // An empty reason means the last attempt ran out of time rather than failing.
    error = reason.empty() ? tcp_messages::connectTimedOut(endpoint)
                           : tcp_messages::connectFailed(endpoint, reason);
    return nullptr;
}

int connectInTurn(std::size_t count,
                  const std::function<bool(std::size_t, int, std::string&)>& attempt,
                  std::string& reason) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(TcpPortLimits::kConnectTimeoutMs);
    for (std::size_t i = 0; i < count; ++i) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The remaining time is split evenly among the addresses still to try. For example, with
        // 3000 ms and three addresses the first gets 1000. If it fails after 200 ms, the second
        // gets 2800 / 2 = 1400. Once the deadline has passed, the share is 0.
        const auto share =
            std::max<std::int64_t>(left.count(), 0) / static_cast<std::int64_t>(count - i);
        if (attempt(i, static_cast<int>(share), reason)) {
            return static_cast<int>(i);
        }
    }
    // With no addresses this returns -1 and leaves `reason` untouched.
    return -1;
}

}  // namespace vesk

namespace vesk::tcp_messages {
namespace {

std::string seconds(int ms) {
    // Whole seconds, truncated: 3000 ms gives 3.
    return std::to_string(ms / 1000) + "秒";
}

}  // namespace

std::string lookupFailed(const TcpEndpoint& endpoint, const std::string& reason) {
    return "串口服务器" + endpoint.uri() + "的主机名" + endpoint.host + "无法解析：" + reason;
}

std::string lookupTimedOut(const TcpEndpoint& endpoint) {
    return "串口服务器" + endpoint.uri() + "的主机名" + endpoint.host + "在" +
           seconds(TcpPortLimits::kLookupTimeoutMs) + "内未能解析";
}

std::string connectFailed(const TcpEndpoint& endpoint, const std::string& reason) {
    return "连接串口服务器" + endpoint.uri() + "(主机" + endpoint.host + "，端口" +
           std::to_string(endpoint.port) + ")失败：" + reason;
}

std::string connectTimedOut(const TcpEndpoint& endpoint) {
    // A time-out is reported as a connect failure whose reason is the time allowed.
    return connectFailed(endpoint, seconds(TcpPortLimits::kConnectTimeoutMs) + "内未能建立连接");
}

std::string closedByServer() {
    return "串口服务器关闭了连接";
}

std::string readFailed(const std::string& reason) {
    return "读取连接失败：" + reason;
}

}  // namespace vesk::tcp_messages
