/*
 * Gives a TCP connection the SerialPort interface on POSIX. The host is resolved with getaddrinfo
 * under a time limit, then the addresses are tried through connectInTurn, each with a non-blocking
 * connect bounded by poll. The connected socket gets TCP keepalive before PosixTcpPort takes it
 * over. PosixTcpPort reads by polling and then receiving without blocking, reports the end of the
 * stream or a socket error as a failed read, and closes the socket when destroyed.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "ResultWithin.h"
#include "TcpPort.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

// One resolved address, copied out so the addrinfo list can be freed before any connect.
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
};

struct Lookup {
    int status = 0;
    std::vector<Address> addresses;
};

// AI_NUMERICSERV treats the port only as a number, never as a service name. On failure status
// holds getaddrinfo's nonzero code and the address list is normally empty; the caller checks both.
Lookup lookUp(const TcpEndpoint& endpoint) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    Lookup lookup;
    const std::string service = std::to_string(endpoint.port);
    lookup.status = getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        Address address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        address.family = entry->ai_family;
        lookup.addresses.push_back(address);
    }
    if (found != nullptr) {
        freeaddrinfo(found);
    }
    return lookup;
}

// A deadline already passed gives 0, so poll returns at once instead of blocking.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// Retries poll after EINTR with only the time left; a timeout or any other poll error gives false.
bool waitFor(int fd, short events, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd wait{fd, events, 0};
        const int ready = poll(&wait, 1, remainingMs(deadline));
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

// The keepalive options take whole seconds, so the millisecond limits are divided by 1000 with
// truncation; for example, 1500 ms becomes 1 s.
void keepAlive(int fd) {
    const int on = 1;
    const int idle = TcpPortLimits::kKeepaliveIdleMs / 1000;
    const int interval = TcpPortLimits::kKeepaliveIntervalMs / 1000;
    const int probes = TcpPortLimits::kKeepaliveProbes;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// A connected socket, or -1 with `error` (errno's text, or empty when the time ran out).
int connectWithin(const Address& address, int timeoutMs, std::string& error) {
    // Non-blocking, so connect returns EINPROGRESS and its wait can be bounded by poll.
    const int fd = socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    int status = connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    if (status != 0 && errno == EINPROGRESS) {
        // A socket that is not writable in time counts as a timeout, marked by an empty `error`.
        if (!waitFor(fd, POLLOUT, timeoutMs)) {
            error.clear();
            close(fd);
            return -1;
        }
        socklen_t length = sizeof status;
        // Once the socket is writable, SO_ERROR holds the connect's result. It is copied into
        // errno so the common failure path below reports it.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
        errno = status;
    }
    if (status != 0) {
        error = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

class PosixTcpPort final : public SerialPort {
  public:
    explicit PosixTcpPort(int fd) : fd_(fd) {}
    ~PosixTcpPort() override { close(fd_); }
    PosixTcpPort(const PosixTcpPort&) = delete;
    PosixTcpPort& operator=(const PosixTcpPort&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, int timeoutMs) override {
        // A wait that times out, or a recv that finds nothing after an interruption, returns an
        // empty result, which is not a failure.
        if (!waitFor(fd_, POLLIN, timeoutMs)) {
            return {};
        }
        const ssize_t count = recv(fd_, buffer, capacity, MSG_DONTWAIT);
        if (count > 0) {
            return {static_cast<std::size_t>(count), false, {}};
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return {};
        }
        // recv returning 0 after poll reported readability means the server ended the stream.
        return {0, true,
                count == 0 ? tcp_messages::closedByServer()
                           : tcp_messages::readFailed(std::strerror(errno))};
    }

    // A lost server shows in the reads: the end of the stream, a reset or a failed keepalive.
    bool stillPresent() const override { return true; }

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<SerialPort> openTcpPort(const TcpEndpoint& endpoint, std::string& error) {
    // The lookup runs under kLookupTimeoutMs; an empty result means the time ran out.
    const auto lookup = resultWithin([endpoint] { return lookUp(endpoint); },
                                     std::chrono::milliseconds(TcpPortLimits::kLookupTimeoutMs));
    if (!lookup) {
        error = tcp_messages::lookupTimedOut(endpoint);
        return nullptr;
    }
    if (lookup->status != 0 || lookup->addresses.empty()) {
        error = tcp_messages::lookupFailed(endpoint, gai_strerror(lookup->status));
        return nullptr;
    }
    const auto& addresses = lookup->addresses;
    int fd = -1;
    std::string reason;
    // Each attempt stores its socket in fd, so after a successful connectInTurn fd holds the
    // connected socket.
    const auto tryAddress = [&](std::size_t index, int timeoutMs, std::string& why) {
        fd = connectWithin(addresses[index], timeoutMs, why);
        return fd >= 0;
    };
    if (connectInTurn(addresses.size(), tryAddress, reason) >= 0) {
        keepAlive(fd);
        return std::make_unique<PosixTcpPort>(fd);
    }
    // An empty reason is what connectWithin leaves after a timeout, so it selects the timeout
    // message.
    error = reason.empty() ? tcp_messages::connectTimedOut(endpoint)
                           : tcp_messages::connectFailed(endpoint, reason);
    return nullptr;
}

}  // namespace vesk
