#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "ConnectionSocket.h"

namespace vesk {
namespace {

// select() rather than WSAPoll: Windows' fd_set is a list of sockets, not a bit set, so any
// socket value fits, and select() behaves the same on every Windows version.
bool waitFor(SOCKET sock, bool forWriting, std::chrono::milliseconds timeout) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(sock, &set);
    const auto ms = std::max<long long>(timeout.count(), 0);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    const int ready = forWriting ? select(0, nullptr, &set, nullptr, &limit)
                                 : select(0, &set, nullptr, nullptr, &limit);
    return ready > 0;
}

}  // namespace

bool waitUntilReadable(socket_t sock, std::chrono::milliseconds timeout) {
    return waitFor(sock, false, timeout);
}

bool waitUntilWritable(socket_t sock, std::chrono::milliseconds timeout) {
    return waitFor(sock, true, timeout);
}

// Windows has no per-call non-blocking flag; a wait that finds the socket ready returns at once.
std::ptrdiff_t receiveWithin(socket_t sock, char* buffer, std::size_t size,
                             std::chrono::milliseconds timeout) {
    if (!waitFor(sock, false, timeout)) {
        return kReceiveTimedOut;
    }
    const int received =
        recv(sock, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    return received == SOCKET_ERROR ? -1 : received;
}

std::ptrdiff_t sendWithin(socket_t sock, const char* bytes, std::size_t size,
                          std::chrono::milliseconds timeout) {
    if (!waitFor(sock, true, timeout)) {
        return -1;
    }
    const int sent = send(sock, bytes, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

void shutdownConnection(socket_t sock) {
    shutdown(sock, SD_BOTH);
}

void widenListenBacklog(socket_t) {
    // Windows keeps the backlog of the first listen call; the library is built from its
    // header there, with the larger backlog set where the service is compiled.
}

void socketEndpoint(socket_t sock, bool peer, std::string& ip, int& port) {
    ip.clear();
    port = 0;
    sockaddr_storage address{};
    int length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(sock, raw, &length) : getsockname(sock, raw, &length)) != 0) {
        return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace vesk
