#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <string_view>

#include "ConnectionSocket.h"

namespace vesk::test {

// A loopback client that sends exactly the bytes a test gives it, as slowly or as wrongly as
// it likes, and reads whatever comes back.
class RawConnection {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RawConnection(int port) {
        httplib::Error error = httplib::Error::Success;
        // Sends give up after 3 s, so a server that neither reads nor closes cannot hang a test.
        sock_ = httplib::detail::create_client_socket("127.0.0.1", "", port, AF_INET, true, nullptr,
                                                      3, 0, 3, 0, 3, 0, "", error);
    }
    ~RawConnection() {
        if (connected()) {
            httplib::detail::close_socket(sock_);
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return sock_ != INVALID_SOCKET; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = httplib::detail::send_socket(sock_, bytes.data(), bytes.size(), 0);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // One reply: its head and as much body as it announces; less when the time runs out.
    std::string readReply(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        std::string reply;
        const auto deadline = Clock::now() + timeout;
        // A byte at a time, so that whatever follows the reply stays unread.
        while (!complete(reply) && waitReadable(deadline)) {
            char byte = 0;
            if (httplib::detail::read_socket(sock_, &byte, 1, 0) <= 0) {
                break;
            }
            reply += byte;
        }
        return reply;
    }

    // True when the server ends the connection (an orderly close or a reset) within `timeout`.
    bool closedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        const auto deadline = Clock::now() + timeout;
        while (waitReadable(deadline)) {
            char buffer[4096];
            if (httplib::detail::read_socket(sock_, buffer, sizeof buffer, 0) <= 0) {
                return true;
            }
        }
        return false;
    }

    // True when the server ends the connection within `timeout` without sending anything more.
    bool closedWithoutMore(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        char byte = 0;
        return waitReadable(Clock::now() + timeout) &&
               httplib::detail::read_socket(sock_, &byte, 1, 0) <= 0;
    }

  private:
    static bool complete(const std::string& reply) {
        const auto headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return false;
        }
        const auto field = reply.find("Content-Length: ");
        const std::size_t length =
            field < headEnd ? std::stoul(reply.substr(field + 16)) : std::size_t{0};
        return reply.size() >= headEnd + 4 + length;
    }
    bool waitReadable(Clock::time_point deadline) const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 && waitUntilReadable(sock_, left);
    }

    socket_t sock_ = INVALID_SOCKET;
};

}  // namespace vesk::test
