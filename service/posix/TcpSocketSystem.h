#pragma once

// BSD sockets.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vesk::tcp_socket {

using Socket = int;
inline constexpr Socket kNoSocket = -1;

}  // namespace vesk::tcp_socket
