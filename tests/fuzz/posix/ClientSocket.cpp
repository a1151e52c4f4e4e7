/*
 * POSIX versions of the two client-socket helpers: ignore SIGPIPE, and shut down only the write
 * half.
 */
#include "ClientSocket.h"

#include <sys/socket.h>

#include <csignal>

namespace vesk::fuzz {

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void finishSending(socket_t sock) {
    shutdown(sock, SHUT_WR);
}

}  // namespace vesk::fuzz
