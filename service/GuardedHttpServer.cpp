#include "GuardedHttpServer.h"

#include <algorithm>
#include <string_view>

#include "ConnectionSocket.h"
#include "ConnectionThreads.h"

namespace vesk {
namespace {

// Each connection runs on a thread of its own, and its handlers run on that thread.
thread_local bool closeRequested = false;

// Replies the library makes itself when it cannot make sense of a request (or cannot read its
// body): what follows on the connection cannot be trusted to start a request.
bool endsConnection(int status) {
    return status == 400 || status == 414 || status == 416 || status == 500;
}

// The library keeps an HTTP/1.0 connection only when the client asks for it.
bool closedAfterHttp10(const httplib::Request& request) {
    return request.version == "HTTP/1.0" && request.get_header_value("Connection") != "Keep-Alive";
}

}  // namespace

GuardedHttpServer::GuardedHttpServer(Limits limits)
    : limits_(limits), slots_(static_cast<std::size_t>(limits.maxConnections)) {
    new_task_queue = [] { return new ConnectionThreads(); };
    set_keep_alive_timeout(static_cast<time_t>(limits.keepAliveTimeout.count()));
    set_keep_alive_max_count(limits.keepAliveMaxRequests);
    // Runs on every reply once the library has added its connection headers.
    set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        announceClose(request, response);
        if (observer_) {
            observer_(request, response.status);
        }
    });
}

void GuardedHttpServer::widenListenBacklog() {
    const socket_t listening = svr_sock_;
    if (listening != INVALID_SOCKET) {
        vesk::widenListenBacklog(listening);
    }
}

void GuardedHttpServer::stop() {
    stopping_ = true;
    httplib::Server::stop();
    slots_.closeWaiting();
}

void GuardedHttpServer::closeAfterReply() {
    closeRequested = true;
}

void GuardedHttpServer::announceClose(const httplib::Request& request,
                                      httplib::Response& response) {
    if (closeRequested || endsConnection(response.status) || closedAfterHttp10(request)) {
        closeRequested = true;
        response.headers.erase("Keep-Alive");
        response.headers.erase("Connection");
        response.set_header("Connection", "close");
    }
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    if (slots_.acquire(sock)) {
        serve(sock);
        slots_.release(sock);
    } else {
        refuse(sock);
    }
    httplib::detail::close_socket(sock);
    return true;
}

void GuardedHttpServer::serve(socket_t sock) {
    ConnectionStream stream(sock, limits_.request);
    auto idle = limits_.firstRequestWait;
    const auto keptAliveIdle = limits_.keepAliveTimeout + limits_.keepAliveGrace;
    for (std::size_t served = 0; served < limits_.keepAliveMaxRequests && !stopping_; ++served) {
        if (!awaitRequest(stream, sock, idle) || !slots_.serving(sock)) {
            return;
        }
        stream.beginRequest();
        closeRequested = false;
        bool clientCloses = false;
        const bool lastRequest = served + 1 == limits_.keepAliveMaxRequests;
        if (!process_request(stream, lastRequest, clientCloses, nullptr) || clientCloses ||
            stream.overran() || closeRequested) {
            return;
        }
        // Sent before the slot may be given up, so that no reply is cut off.
        if (!stream.flush()) {
            return;
        }
        slots_.waiting(sock);
        idle = keptAliveIdle;
    }
}

// Waits in short slices: a connection shut down to give up its slot, or by a stop, does not
// wake every system's wait (Windows' select() sleeps on), so the thread looks between slices.
bool GuardedHttpServer::awaitRequest(ConnectionStream& stream, socket_t sock,
                                     std::chrono::milliseconds idle) {
    constexpr std::chrono::milliseconds kSlice{250};
    const auto deadline = std::chrono::steady_clock::now() + idle;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stopping_ || !slots_.holds(sock)) {
            return false;
        }
        if (stream.waitForData(std::min(left, kSlice))) {
            return true;
        }
    }
}

void GuardedHttpServer::refuse(socket_t sock) {
    constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    if (waitUntilWritable(sock, std::chrono::milliseconds(0))) {
        httplib::detail::send_socket(sock, kBusy.data(), kBusy.size(), 0);
    }
    if (observer_) {
        observer_(httplib::Request{}, 503);
    }
}

}  // namespace vesk
