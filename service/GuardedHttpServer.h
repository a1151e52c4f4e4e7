#pragma once

#include "Httplib.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

#include "ConnectionSlots.h"
#include "ConnectionStream.h"

namespace vesk {

// An HTTP server that a misbehaving local program cannot stall. Every connection has a thread
// of its own, so a slow one delays nobody else; it must send each request within a short
// time and byte budget; and the number of connections at once is bounded, idle ones making
// way for new ones. A kept-alive connection is closed only in ways the client is told of:
// "Connection: close" on the last reply it gets, or silence beyond the advertised timeout.
class GuardedHttpServer final : public httplib::Server {
  public:
    struct Limits {
        // Every client of a loopback-only server has the same address, so the limit is on
        // all connections together.
        int maxConnections = 128;
        // How long a new connection may stay silent before its first request.
        std::chrono::milliseconds firstRequestWait{500};
        // Advertised in "Keep-Alive: timeout=…, max=…". An idle connection is closed only a
        // grace period after the timeout, so that a request sent just inside it, still on its
        // way when the timeout passes, is not met by a closing connection.
        std::chrono::seconds keepAliveTimeout{5};
        std::chrono::milliseconds keepAliveGrace{1000};
        std::size_t keepAliveMaxRequests = 100;
        ConnectionStream::Limits request;
    };

    // Told of every answer the server gives, the library's own (400, 413, ...) and the 503 of
    // a connection refused for want of room (whose request is never read: an empty one).
    using ReplyObserver = std::function<void(const httplib::Request&, int status)>;

    explicit GuardedHttpServer(Limits limits);

    // Before listening; called on the connections' threads.
    void observeReplies(ReplyObserver observer) { observer_ = std::move(observer); }

    // After binding: the library's own backlog of 5 overflows with a handful of ordinary
    // clients connecting at once, and a connection in an overflowing backlog waits a second
    // or more for the system to retry it.
    void widenListenBacklog();

    // Ends the server as the library's stop() does, and also every kept-alive connection
    // that waits for a request, so that none holds the end up for its idle time.
    void stop();

    // Called from a handler: the connection ends after the reply now being built, because
    // the rest of the request (an unread body) is still on its way. The reply says so.
    static void closeAfterReply();

  private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(socket_t sock);
    bool awaitRequest(ConnectionStream& stream, socket_t sock, std::chrono::milliseconds idle);
    void refuse(socket_t sock);
    static void announceClose(const httplib::Request& request, httplib::Response& response);

    Limits limits_;
    ConnectionSlots slots_;
    ReplyObserver observer_;
    std::atomic<bool> stopping_{false};
};

}  // namespace vesk
