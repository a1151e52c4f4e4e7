/*
 * POSIX versions of the connection-socket helpers. They wait for a socket to become readable or
 * writable with poll under a deadline, and send and receive without blocking, waiting and retrying
 * while the socket is not ready. They also shut connections down, raise a listening socket's
 * backlog, and read a socket's local or peer address as text and port.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "ConnectionSocket.h"

namespace vesk {
namespace {

// Recomputes the time left on each pass, so a poll interrupted by a signal resumes with the
// remainder; a negative remainder is clamped to 0, which makes poll return at once. Example: a 500
// ms timeout with a signal at 200 ms polls again for about 300 ms. Only a ready socket gives true;
// a timeout or a poll error gives false.
bool waitFor(int sock, short events, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{sock, events, 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

}  // namespace

bool waitUntilReadable(socket_t sock, std::chrono::milliseconds timeout) {
    return waitFor(sock, POLLIN, timeout);
}

bool waitUntilWritable(socket_t sock, std::chrono::milliseconds timeout) {
    return waitFor(sock, POLLOUT, timeout);
}

// MSG_DONTWAIT returns data, 0 at end of stream or a real error at once. EAGAIN waits for
// readability and tries again, and EINTR retries straight away. Each wait is given the full
// timeout again.
std::ptrdiff_t receiveWithin(socket_t sock, char* buffer, std::size_t size,
                             std::chrono::milliseconds timeout) {
    for (;;) {
        const ssize_t received = recv(sock, buffer, size, MSG_DONTWAIT);
        if (received >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return received;
        }
        if (errno != EINTR && !waitFor(sock, POLLIN, timeout)) {
            return kReceiveTimedOut;
        }
    }
}

// MSG_NOSIGNAL turns a send to a closed peer into an error result instead of SIGPIPE. A timed-out
// wait also gives -1, so callers get the same value for both.
std::ptrdiff_t sendWithin(socket_t sock, const char* bytes, std::size_t size,
                          std::chrono::milliseconds timeout) {
    for (;;) {
        const ssize_t sent = send(sock, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return sent;
        }
        if (errno != EINTR && !waitFor(sock, POLLOUT, timeout)) {
            return -1;
        }
    }
}

void shutdownConnection(socket_t sock) {
    shutdown(sock, SHUT_RDWR);
}

void widenListenBacklog(socket_t listening) {
    // Listening again on a listening socket only changes its backlog.
    listen(listening, SOMAXCONN);
}

// ip stays empty and port 0 when the lookup fails or the family is neither IPv4 nor IPv6; the port
// is converted from network byte order.
void socketEndpoint(socket_t sock, bool peer, std::string& ip, int& port) {
    ip.clear();
    port = 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(sock, raw, &length) : getsockname(sock, raw, &length)) != 0) {
        return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace vesk
