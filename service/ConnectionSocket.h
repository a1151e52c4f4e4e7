#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace vesk {

// The socket calls the HTTP server's connection handling needs beyond what the HTTP library
// offers: waiting with a time limit, and naming either end of a connection.

// True when the socket has bytes (or the end of the stream) to read within `timeout`.
bool waitUntilReadable(socket_t sock, std::chrono::milliseconds timeout);
// True when the socket takes more bytes to send within `timeout`.
bool waitUntilWritable(socket_t sock, std::chrono::milliseconds timeout);

// The address and port of the far end (`peer`) or of this end; empty and 0 when unknown.
void socketEndpoint(socket_t sock, bool peer, std::string& ip, int& port);

// Ends both directions of a connection that another thread may be waiting on: the waiting
// thread sees the end of the stream, and it still closes the socket itself.
void shutdownConnection(socket_t sock);

// Lets the listening socket queue as many connections as the system allows.
void widenListenBacklog(socket_t listening);

}  // namespace vesk
