#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

#include "ConnectionStream.h"

namespace vesk {

// An HTTP server that a misbehaving local program cannot stall. Every connection has a thread
// of its own, so a slow one delays nobody else; it must send each request within a short
// time and byte budget; it may stay silent only briefly; and beyond a number of connections
// at once new ones are refused at once instead of queueing behind the silent ones.
class GuardedHttpServer final : public httplib::Server {
  public:
    struct Limits {
        // Every client of a loopback-only server has the same address, so the limit is on
        // all connections together.
        int maxConnections = 128;
        // How long a new connection or a kept-alive one between requests may stay silent.
        std::chrono::milliseconds firstRequestWait{500};
        std::chrono::milliseconds keepAliveIdle{1000};
        ConnectionStream::Limits request;
    };

    explicit GuardedHttpServer(Limits limits);

    // After binding: the library's own backlog of 5 overflows with a handful of ordinary
    // clients connecting at once, and a connection in an overflowing backlog waits a second
    // or more for the system to retry it.
    void widenListenBacklog();

    // Called from a handler: the connection ends after the reply now being built, because
    // the rest of the request (an unread body) is still on its way.
    static void closeAfterReply();

  private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(socket_t sock);
    static void refuse(socket_t sock);

    Limits limits_;
    std::atomic<int> connections_{0};
};

}  // namespace vesk
