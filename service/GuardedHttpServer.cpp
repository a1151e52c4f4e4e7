#include "GuardedHttpServer.h"

#include <string_view>

#include "ConnectionSocket.h"
#include "ConnectionThreads.h"

namespace vesk {
namespace {

// Each connection runs on a thread of its own, and its handlers run on that thread.
thread_local bool closeRequested = false;

}  // namespace

GuardedHttpServer::GuardedHttpServer(Limits limits) : limits_(limits) {
    new_task_queue = [] { return new ConnectionThreads(); };
}

void GuardedHttpServer::widenListenBacklog() {
    const socket_t listening = svr_sock_;
    if (listening != INVALID_SOCKET) {
        vesk::widenListenBacklog(listening);
    }
}

void GuardedHttpServer::closeAfterReply() {
    closeRequested = true;
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    if (connections_.fetch_add(1) >= limits_.maxConnections) {
        refuse(sock);
    } else {
        serve(sock);
    }
    connections_.fetch_sub(1);
    httplib::detail::close_socket(sock);
    return true;
}

void GuardedHttpServer::serve(socket_t sock) {
    ConnectionStream stream(sock, limits_.request);
    auto idle = limits_.firstRequestWait;
    for (std::size_t served = 0; served < keep_alive_max_count_ && is_running(); ++served) {
        if (!stream.waitForData(idle)) {
            return;
        }
        stream.beginRequest();
        closeRequested = false;
        bool clientCloses = false;
        const bool lastRequest = served + 1 == keep_alive_max_count_;
        if (!process_request(stream, lastRequest, clientCloses, nullptr) || clientCloses ||
            stream.overran() || closeRequested) {
            return;
        }
        idle = limits_.keepAliveIdle;
    }
}

void GuardedHttpServer::refuse(socket_t sock) {
    constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    if (waitUntilWritable(sock, std::chrono::milliseconds(0))) {
        httplib::detail::send_socket(sock, kBusy.data(), kBusy.size(), 0);
    }
}

}  // namespace vesk
