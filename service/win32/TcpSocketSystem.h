#pragma once

// Winsock, before windows.h anywhere after it, which would otherwise pull in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace vesk::tcp_socket {

using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;

}  // namespace vesk::tcp_socket
