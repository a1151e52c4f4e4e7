#pragma once

#include <cstddef>
#include <string>

// The system's socket headers and its socket handle: service/posix or service/win32.
#include "TcpSocketSystem.h"

// The few calls the TCP port makes that differ from one system's sockets to another's; the
// name lookup and the order of the steps are the same everywhere (TcpPort.cpp).
namespace vesk::tcp_socket {

// One address of the server's name, as the lookup found it.
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
};

// Readies the system's sockets for the process; false, with the system's text in `reason`,
// when they cannot be used.
bool ready(std::string& reason);

// The system's text for a failed name lookup's status.
std::string lookupError(int status);

// A connected socket, or kNoSocket with `error` (the system's text, or empty when the time ran
// out).
Socket connectWithin(const Address& address, int timeoutMs, std::string& error);

// Probes a silent server, so that one gone without closing the connection fails the reads.
void keepAlive(Socket socket);

// True when the socket has bytes, the end of the stream or an error to read within `timeoutMs`.
bool waitReadable(Socket socket, int timeoutMs);

// What receive() returns when nothing had arrived after all.
inline constexpr std::ptrdiff_t kNothingYet = -2;

// Receives what has arrived without waiting: the count, 0 at the end of the stream,
// kNothingYet, or -1 with `error` (the system's text).
std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t capacity, std::string& error);

void closeSocket(Socket socket);

}  // namespace vesk::tcp_socket
