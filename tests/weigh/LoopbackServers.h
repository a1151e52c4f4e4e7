#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "weigh/TestSockets.h"

namespace vesk::test {

// A real HTTP server on a free loopback port, answering with whatever handler the test gives.
class LoopbackHttpServer {
  public:
    explicit LoopbackHttpServer(httplib::Server::Handler handler) {
        server_.Post("/getdata", handler);
        server_.Get("/getdata", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("cannot bind a loopback port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackHttpServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/getdata"; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A bare TCP listener on a free loopback port for misbehaving peers: each accepted connection
// is handed to the script, which may stall or trickle; stopping() turns true at teardown.
class LoopbackRawServer {
  public:
    using Script = std::function<void(TestSocket socket, const std::function<bool()>& stopping)>;

    explicit LoopbackRawServer(Script script) : script_(std::move(script)) {
        listener_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackRawServer() {
        stop_ = true;
        thread_.join();
        closeSocket(listener_);
    }
    LoopbackRawServer(const LoopbackRawServer&) = delete;
    LoopbackRawServer& operator=(const LoopbackRawServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/getdata"; }

    // Sends text in one piece; false once the peer has gone.
    static bool send(TestSocket socket, const std::string& text) { return sendAll(socket, text); }

  private:
    void serve() {
        const auto stopping = [this] { return stop_.load(); };
        while (!stop_) {
            const TestSocket connection = acceptWithin(listener_, 20);
            if (connection == kNoSocket)
                continue;
            script_(connection, stopping);
            closeSocket(connection);
        }
    }

    Script script_;
    TestSocket listener_ = kNoSocket;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A loopback address that nothing listens on: bound once to learn a free port, then released.
inline std::string refusedUrl() {
    int port = 0;
    closeSocket(listenOnLoopback(port));
    return "http://127.0.0.1:" + std::to_string(port) + "/getdata";
}

}  // namespace vesk::test
