// Winsock before windows.h, which would otherwise pull in the old winsock.h; its keepalive
// settings after it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mstcpip.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "ResultWithin.h"
#include "TcpPort.h"
#include "platform/win32/WideText.h"

namespace vesk {
namespace {

// Winsock is started once for the process and left running: the port is opened again and
// again for as long as the service runs.
bool winsockStarted() {
    // A function-local static is initialised once, even with concurrent callers; a failed start is
    // remembered too and never retried.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string socketError(int code) {
    return win32::systemMessage(static_cast<DWORD>(code));
}

struct Address {
    sockaddr_storage storage{};
    int length = 0;
    int family = 0;
};

// status is getaddrinfo's result; addresses are kept in the resolver's order, and openTcpPort
// tries them in that order.
struct Lookup {
    int status = 0;
    std::vector<Address> addresses;
};

Lookup lookUp(const TcpEndpoint& endpoint) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is passed as digits (502 becomes "502"), so no service-name lookup is made.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    Lookup lookup;
    const std::string service = std::to_string(endpoint.port);
    lookup.status = getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        Address address;
        // Each address is copied into storage the Lookup owns, so the result stays usable after
        // freeaddrinfo and once the lookup's thread is done.
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<int>(entry->ai_addrlen);
        address.family = entry->ai_family;
        lookup.addresses.push_back(address);
    }
    if (found != nullptr) {
        freeaddrinfo(found);
    }
    return lookup;
}

timeval toTimeval(int ms) {
    // Splits milliseconds into seconds and microseconds: 2500 becomes {2, 500000}.
    return timeval{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

// select() rather than WSAPoll, as the rest of the service: its fd_set holds any socket value.
bool waitReadable(SOCKET sock, int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock, &readable);
    timeval limit = toTimeval(timeoutMs);
    // On Windows, select ignores its first argument. A time-out returns 0 and a failure returns
    // SOCKET_ERROR, and both count as not readable.
    return select(0, &readable, nullptr, nullptr, &limit) > 0;
}

// A refused connect shows in the exception set, a made one in the write set.
int waitConnected(SOCKET sock, int timeoutMs) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(sock, &writable);
    FD_SET(sock, &failed);
    timeval limit = toTimeval(timeoutMs);
    // A select failure is reported just like a time-out, so connectWithin gives it the same empty
    // error.
    if (select(0, nullptr, &writable, &failed, &limit) <= 0) {
        return WSAETIMEDOUT;
    }
    int status = 0;
    int length = sizeof status;
    // SO_ERROR holds the pending connect's result: 0 once the connection is made, or the refusal
    // code.
    getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &length);
    return status;
}

// Keepalive probes with the station's idle time and probe interval make a silently lost server end
// in a failed read instead of an endless wait.
void keepAlive(SOCKET sock) {
    tcp_keepalive settings{};
    settings.onoff = 1;
    settings.keepalivetime = TcpPortLimits::kKeepaliveIdleMs;
    settings.keepaliveinterval = TcpPortLimits::kKeepaliveIntervalMs;
    DWORD returned = 0;
    WSAIoctl(sock, SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0, &returned, nullptr,
             nullptr);
}

// A connected socket, or INVALID_SOCKET with `error` (the system's text, or empty when the
// time ran out).
SOCKET connectWithin(const Address& address, int timeoutMs, std::string& error) {
    const SOCKET sock = socket(address.family, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET) {
        error = socketError(WSAGetLastError());
        return INVALID_SOCKET;
    }
    u_long nonBlocking = 1;
    // Non-blocking, so connect returns at once with WSAEWOULDBLOCK and the wait is bounded by
    // timeoutMs; the socket stays non-blocking for later reads.
    ioctlsocket(sock, FIONBIO, &nonBlocking);
    int status = 0;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        status = WSAGetLastError();
        if (status == WSAEWOULDBLOCK) {
            status = waitConnected(sock, timeoutMs);
        }
    }
    if (status != 0) {
        // An empty error marks a time-out, which openTcpPort reports as connectTimedOut.
        error = status == WSAETIMEDOUT ? std::string() : socketError(status);
        closesocket(sock);
        return INVALID_SOCKET;
    }
    return sock;
}

// Lets a TCP connection be read through the same interface as a serial port. It owns the socket
// and closes it when destroyed; copying is deleted so the socket is never closed twice.
class Win32TcpPort final : public SerialPort {
  public:
    explicit Win32TcpPort(SOCKET sock) : sock_(sock) {}
    ~Win32TcpPort() override { closesocket(sock_); }
    Win32TcpPort(const Win32TcpPort&) = delete;
    Win32TcpPort& operator=(const Win32TcpPort&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, int timeoutMs) override {
        if (!waitReadable(sock_, timeoutMs)) {
            // A time-out or a failed select gives an empty result: zero bytes and no failure, so
            // the caller simply reads again.
            return {};
        }
        // recv takes an int length, so capacities above INT_MAX are clamped.
        const int wanted = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
        const int count = recv(sock_, buffer, wanted, 0);
        if (count > 0) {
            return {static_cast<std::size_t>(count), false, {}};
        }
        // The socket is non-blocking, so readiness reported by select can still end in
        // WSAEWOULDBLOCK; that is read as no data yet.
        if (count == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            return {};
        }
        // recv returning 0 means the server closed the connection in order; any other result is a
        // failure with the system's text.
        return {0, true,
                count == 0 ? tcp_messages::closedByServer()
                           : tcp_messages::readFailed(socketError(WSAGetLastError()))};
    }

    // A lost server shows in the reads: the end of the stream, a reset or a failed keepalive.
    bool stillPresent() const override { return true; }

  private:
    SOCKET sock_;
};

}  // namespace

std::unique_ptr<SerialPort> openTcpPort(const TcpEndpoint& endpoint, std::string& error) {
    if (!winsockStarted()) {
        error = tcp_messages::connectFailed(endpoint, socketError(WSASYSNOTREADY));
        return nullptr;
    }
    // getaddrinfo has no time-out of its own, so it runs under resultWithin. The lambda copies
    // endpoint, so the work owns what it uses even if it outlasts the wait.
    const auto lookup = resultWithin([endpoint] { return lookUp(endpoint); },
                                     std::chrono::milliseconds(TcpPortLimits::kLookupTimeoutMs));
    if (!lookup) {
        error = tcp_messages::lookupTimedOut(endpoint);
        return nullptr;
    }
    // A resolver error, or a success that yields no address, ends the attempt before any socket is
    // made.
    if (lookup->status != 0 || lookup->addresses.empty()) {
        error = tcp_messages::lookupFailed(endpoint, socketError(lookup->status));
        return nullptr;
    }
    const auto& addresses = lookup->addresses;
    SOCKET sock = INVALID_SOCKET;
    std::string reason;
    // Each attempt stores its socket in sock, so after a success sock holds the connected one.
    const auto tryAddress = [&](std::size_t index, int timeoutMs, std::string& why) {
        sock = connectWithin(addresses[index], timeoutMs, why);
        return sock != INVALID_SOCKET;
    };
    if (connectInTurn(addresses.size(), tryAddress, reason) >= 0) {
        keepAlive(sock);
        return std::make_unique<Win32TcpPort>(sock);
    }
    // An empty reason, which connectWithin leaves for a time-out, is reported as a time-out; any
    // other reason is reported as a failure with the system's text.
    error = reason.empty() ? tcp_messages::connectTimedOut(endpoint)
                           : tcp_messages::connectFailed(endpoint, reason);
    return nullptr;
}

}  // namespace vesk
