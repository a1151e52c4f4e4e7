#include "platform/WatchedSocket.h"

// The kernel's own header: the C library's copy of tcp_info stops short of the byte counters.
// It clashes with <netinet/tcp.h>, hence a file of its own.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace vesk {
namespace {

// A duplicate descriptor: its counters stay readable, and its number cannot be handed to
// another file, until it is closed.
class DuplicatedSocket final : public WatchedSocket {
  public:
    explicit DuplicatedSocket(int copy) : copy_(copy) {}
    ~DuplicatedSocket() override { ::close(copy_); }
    DuplicatedSocket(const DuplicatedSocket&) = delete;
    DuplicatedSocket& operator=(const DuplicatedSocket&) = delete;

    std::uint64_t bytesReceived() const override {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(copy_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return 0;
        const socklen_t needed =
            offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received;
        return length >= needed ? info.tcpi_bytes_received : 0;
    }

    // A shutdown alone leaves a flooding peer's data readable for as long as it keeps coming;
    // connecting to AF_UNSPEC disconnects the socket itself.
    void abort() override {
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        ::connect(copy_, &unspecified, sizeof unspecified);
    }

  private:
    int copy_;
};

}  // namespace

std::unique_ptr<WatchedSocket> watchSocket(std::uintptr_t socket) {
    const int copy = ::dup(static_cast<int>(socket));
    if (copy < 0)
        return nullptr;
    return std::make_unique<DuplicatedSocket>(copy);
}

}  // namespace vesk
