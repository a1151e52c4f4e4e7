#pragma once

#include "Httplib.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace vesk {

// The socket calls the HTTP server's connection handling needs beyond what the HTTP library
// offers: waiting with a time limit, and naming either end of a connection.

// True when the socket has bytes (or the end of the stream) to read within `timeout`.
bool waitUntilReadable(socket_t sock, std::chrono::milliseconds timeout);
// True when the socket takes more bytes to send within `timeout`.
bool waitUntilWritable(socket_t sock, std::chrono::milliseconds timeout);

// What receiveWithin() returns when nothing arrived in time.
inline constexpr std::ptrdiff_t kReceiveTimedOut = -2;

// Receives what has arrived, waiting up to `timeout` only when nothing has: the count, 0 at
// the end of the stream, kReceiveTimedOut, or -1 on an error. Data already there costs one
// call, not a wait and a call.
std::ptrdiff_t receiveWithin(socket_t sock, char* buffer, std::size_t size,
                             std::chrono::milliseconds timeout);
// Sends what the socket takes, waiting up to `timeout` only when it takes nothing: the count,
// or -1 on an error or when nothing could be sent in time.
std::ptrdiff_t sendWithin(socket_t sock, const char* bytes, std::size_t size,
                          std::chrono::milliseconds timeout);

// The address and port of the far end (`peer`) or of this end; empty and 0 when unknown.
void socketEndpoint(socket_t sock, bool peer, std::string& ip, int& port);

// Ends both directions of a connection that another thread may be waiting on: the waiting
// thread sees the end of the stream, and it still closes the socket itself.
void shutdownConnection(socket_t sock);

// Lets the listening socket queue as many connections as the system allows.
void widenListenBacklog(socket_t listening);

}  // namespace vesk
