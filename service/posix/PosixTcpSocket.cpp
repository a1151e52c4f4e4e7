/*
 * POSIX implementation of the tcp_socket functions, where Socket is a plain file descriptor.
 * connectWithin makes a non-blocking connect bounded by poll, and keepAlive sets the keepalive
 * timing. waitReadable, receive and closeSocket handle the reading side. ready needs no setup here
 * and always succeeds, and lookupError returns getaddrinfo's text for a status.
 */
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "TcpPort.h"
#include "TcpSocket.h"

namespace vesk::tcp_socket {
namespace {

using Clock = std::chrono::steady_clock;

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

}  // namespace

bool ready(std::string& /*reason*/) {
    return true;
}

std::string lookupError(int status) {
    return gai_strerror(status);
}

// Returns kNoSocket with errno's text, or with an empty `error` when the connect did not finish in
// time.
Socket connectWithin(const Address& address, int timeoutMs, std::string& error) {
    const int fd = socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return kNoSocket;
    }
    int status = connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    if (status != 0 && errno == EINPROGRESS) {
        if (!waitFor(fd, POLLOUT, timeoutMs)) {
            error.clear();
            close(fd);
            return kNoSocket;
        }
        socklen_t length = sizeof status;
        // SO_ERROR holds the finished connect's result; it goes into errno so the failure path
        // below reports it.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
        errno = status;
    }
    if (status != 0) {
        error = std::strerror(errno);
        close(fd);
        return kNoSocket;
    }
    return fd;
}

// The options take whole seconds, so the millisecond limits are divided by 1000 with truncation.
void keepAlive(Socket socket) {
    const int on = 1;
    const int idle = TcpPortLimits::kKeepaliveIdleMs / 1000;
    const int interval = TcpPortLimits::kKeepaliveIntervalMs / 1000;
    const int probes = TcpPortLimits::kKeepaliveProbes;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

bool waitReadable(Socket socket, int timeoutMs) {
    return waitFor(socket, POLLIN, timeoutMs);
}

// Three outcomes: a byte count, where 0 is the end of the stream; kNothingYet when no data is
// waiting or the call was interrupted; or -1 with errno's text in `error`.
std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t capacity, std::string& error) {
    const ssize_t count = recv(socket, buffer, capacity, MSG_DONTWAIT);
    if (count >= 0) {
        return count;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return kNothingYet;
    }
    error = std::strerror(errno);
    return -1;
}

void closeSocket(Socket socket) {
    close(socket);
}

}  // namespace vesk::tcp_socket
