/*
 * Provides loopback TCP sockets for tests on POSIX. listenOnLoopback binds to a free port and
 * reports it. acceptWithin waits with poll before accepting, and sendAll writes a string. The
 * TestSocket value is the plain descriptor.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "weigh/TestSockets.h"

namespace vesk::test {

TestSocket listenOnLoopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero so bind picks a free one; getsockname then writes the chosen port
    // back into the same struct, which is why length is passed by pointer.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(address.sin_port);
    return listener;
}

TestSocket acceptWithin(TestSocket listener, int waitMs) {
    pollfd waiting{static_cast<int>(listener), POLLIN, 0};
    // A timeout (0) and a poll error (negative) both give kNoSocket, so callers cannot tell them
    // apart.
    if (::poll(&waiting, 1, waitMs) <= 0)
        return kNoSocket;
    const int connection = ::accept(static_cast<int>(listener), nullptr, nullptr);
    return connection < 0 ? kNoSocket : connection;
}

bool sendAll(TestSocket socket, const std::string& text) {
    // One send call only: a short write counts as failure and is not retried. MSG_NOSIGNAL stops a
    // closed peer from raising SIGPIPE.
    return ::send(static_cast<int>(socket), text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
}

void closeSocket(TestSocket socket) {
    ::close(static_cast<int>(socket));
}

bool systemCountsReceivedBytes() {
    return true;
}

}  // namespace vesk::test
