#include <winsock2.h>

#include "Httplib.h"

#include "ExclusiveListen.h"

namespace vesk {

void useExclusiveListenSocket(httplib::Server& server) {
    // The library's default adds SO_REUSEADDR, which on Windows lets another process bind the
    // same port and take over its connections, and which makes the exclusive option fail.
    server.set_socket_options([](socket_t sock) {
        const BOOL yes = TRUE;
        const auto* value = reinterpret_cast<const char*>(&yes);
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, value, sizeof yes);
        // Replies go out as headers and body in two writes; without this a client that keeps
        // the connection open waits for a delayed acknowledgement per request. Accepted
        // connections inherit it from the listening socket.
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, value, sizeof yes);
    });
}

}  // namespace vesk
