#pragma once

#include <cstdint>
#include <string>

namespace vesk::test {

// Bare loopback TCP for the tests' misbehaving peers, on whatever sockets the system has.
using TestSocket = std::intptr_t;
constexpr TestSocket kNoSocket = -1;

// A listener on a free loopback port (written to port); raises when none can be had.
TestSocket listenOnLoopback(int& port);

// The next connection, or kNoSocket when none came within waitMs.
TestSocket acceptWithin(TestSocket listener, int waitMs);

// Sends text in one piece; false once the peer has gone.
bool sendAll(TestSocket socket, const std::string& text);

void closeSocket(TestSocket socket);

// Whether the system tells how many bytes a TCP connection has received: Linux does, Windows
// from 10 (1703) on; older Windows and Wine do not.
bool systemCountsReceivedBytes();

}  // namespace vesk::test
