#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "ExclusiveListen.h"
#include "Httplib.h"

namespace vesk {

void useExclusiveListenSocket(httplib::Server& server) {
    // SO_REUSEADDR alone still allows a quick restart over connections in TIME_WAIT, but not
    // a second socket listening on the port.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Replies go out as headers and body in two writes; without this a client that keeps
        // the connection open waits for a delayed acknowledgement (about 40 ms) per request.
        // Accepted connections inherit it from the listening socket.
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
}

}  // namespace vesk
