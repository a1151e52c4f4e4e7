#pragma once

#include "Httplib.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vesk {

// One accepted connection as the HTTP library reads and writes it, with a budget per
// request: it must arrive whole within a time limit and a byte limit. A client that sends
// nothing, trickles its headers or streams an endless body runs out of budget and loses the
// connection instead of holding a thread and memory.
//
// A reply is gathered and sent in one go when the connection next waits for the client (or
// ends), so its head and body leave in one packet rather than two.
class ConnectionStream final : public httplib::Stream {
  public:
    struct Limits {
        std::chrono::milliseconds requestTime{500};
        std::size_t requestBytes = 256 * 1024;
        std::chrono::milliseconds writeTime{5000};
    };

    ConnectionStream(socket_t sock, Limits limits);
    // Sends what is still gathered.
    ~ConnectionStream() override;
    ConnectionStream(const ConnectionStream&) = delete;
    ConnectionStream& operator=(const ConnectionStream&) = delete;

    // Starts the budget of the next request, from now.
    void beginRequest();
    // Sends what is gathered; true when the next request starts (or the client closes)
    // within `idle`.
    bool waitForData(std::chrono::milliseconds idle);
    // True when the last request ran out of time or bytes; the rest of it was not read.
    bool overran() const { return overran_; }
    // Sends what is gathered; false when the client took none of it within the write time.
    bool flush();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

  private:
    using Clock = std::chrono::steady_clock;

    struct Endpoint {
        std::string ip;
        int port = 0;
    };

    std::chrono::milliseconds timeLeft() const;
    ssize_t fill();

    // A reply larger than this is sent as it comes.
    static constexpr std::size_t kGatherBytes = 16 * 1024;

    socket_t sock_;
    Limits limits_;
    Clock::time_point deadline_;
    std::size_t bytesLeft_ = 0;
    bool overran_ = false;
    // The library reads headers a byte at a time; one receive call per byte would be slow.
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string gathered_;
    // Asked for on every request; the system is asked once per connection.
    mutable std::optional<Endpoint> remote_;
    mutable std::optional<Endpoint> local_;
};

}  // namespace vesk
