#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ConnectionSocket.h"
#include "Httplib.h"

namespace vesk::test {

// A serial device server in its raw TCP server mode, on a loopback address: it accepts the
// service's connection and sends it whatever bytes the test hands over.
class LoopbackDeviceServer {
  public:
    // `address` is "127.0.0.1" or "::1"; port 0 takes a free one.
    explicit LoopbackDeviceServer(const std::string& address = "127.0.0.1", int port = 0) {
        const bool v6 = address.find(':') != std::string::npos;
        listening_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listening_ == INVALID_SOCKET) {
            return;
        }
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
            length = sizeof *in6;
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
            length = sizeof *in4;
        }
        if (bind(listening_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
            listen(listening_, 4) != 0) {
            stopListening();
            return;
        }
        std::string ip;
        socketEndpoint(listening_, false, ip, port_);
    }
    ~LoopbackDeviceServer() {
        dropConnection();
        stopListening();
    }
    LoopbackDeviceServer(const LoopbackDeviceServer&) = delete;
    LoopbackDeviceServer& operator=(const LoopbackDeviceServer&) = delete;

    bool listening() const { return listening_ != INVALID_SOCKET; }
    int port() const { return port_; }

    // Takes the next connection (dropping the current one) once it comes within `timeout`.
    bool acceptConnection(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        dropConnection();
        if (!listening() || !waitUntilReadable(listening_, timeout)) {
            return false;
        }
        connection_ = accept(listening_, nullptr, nullptr);
        return connection_ != INVALID_SOCKET;
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent =
                sendWithin(connection_, bytes.data(), bytes.size(), std::chrono::seconds(3));
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // True when the service has written nothing into the connection so far (it may have
    // closed it).
    bool nothingReceived() {
        char byte = 0;
        return receiveWithin(connection_, &byte, 1, std::chrono::milliseconds(0)) <= 0;
    }

    void dropConnection() {
        if (connection_ != INVALID_SOCKET) {
            httplib::detail::close_socket(connection_);
            connection_ = INVALID_SOCKET;
        }
    }

    // From now on connections to the port are refused.
    void stopListening() {
        if (listening_ != INVALID_SOCKET) {
            httplib::detail::close_socket(listening_);
            listening_ = INVALID_SOCKET;
        }
    }

  private:
    socket_t listening_ = INVALID_SOCKET;
    socket_t connection_ = INVALID_SOCKET;
    int port_ = 0;
};

}  // namespace vesk::test
