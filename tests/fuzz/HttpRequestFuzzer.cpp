// Whatever bytes a local program sends to the weight port, the service answers with HTTP
// replies only and ends the connection once the client has stopped sending.
#include <httplib.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "ClientSocket.h"
#include "FuzzCheck.h"
#include "MonotonicClock.h"
#include "ReadingStore.h"
#include "ServiceStatistics.h"
#include "WeightHttpServer.h"
#include "platform/Clock.h"

namespace {

using namespace vesk;
using fuzz::require;

// Started once and never stopped: the run ends with the process.
int servingPort() {
    static const int port = [] {
        fuzz::ignoreBrokenPipes();
        auto* store = new ReadingStore(systemClock(), steadyClock());
        store->recordReading(DecimalValue{1234, 1}, true);
        auto* statistics = new ServiceStatistics(steadyClock(), 0);
        auto* server = new WeightHttpServer(*store, *statistics);
        require(server->bind(0), "the weight server binds a loopback port");
        std::thread([server] { server->listen(); }).detach();
        return server->port();
    }();
    return port;
}

socket_t connectToService() {
    httplib::Error error = httplib::Error::Success;
    // A server that neither answers nor closes shows as a read that times out.
    const socket_t sock = httplib::detail::create_client_socket(
        "127.0.0.1", "", servingPort(), AF_INET, true, nullptr, 3, 0, 5, 0, 5, 0, "", error);
    require(sock != INVALID_SOCKET, "the weight server accepts a connection");
    return sock;
}

void sendAll(socket_t sock, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = httplib::detail::send_socket(sock, bytes.data(), bytes.size(), 0);
        if (sent <= 0)
            return;  // the server may end the connection before it has read everything
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Everything until the server closes; false when it keeps the connection open instead.
bool readUntilClosed(socket_t sock, std::string& reply) {
    char buffer[4096];
    for (;;) {
        const auto got = httplib::detail::read_socket(sock, buffer, sizeof buffer, 0);
        if (got == 0)
            return true;
        if (got < 0)
            return errno == ECONNRESET;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const socket_t sock = connectToService();
    sendAll(sock, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::finishSending(sock);
    std::string reply;
    const bool closed = readUntilClosed(sock, reply);
    httplib::detail::close_socket(sock);
    require(closed, "the server ends the connection once the client has sent everything", reply);
    require(reply.empty() || reply.starts_with("HTTP/1.1 "), "the server answers in HTTP", reply);
    return 0;
}
