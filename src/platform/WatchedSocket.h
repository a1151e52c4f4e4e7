#pragma once

#include <cstdint>
#include <memory>

namespace vesk {

// A hold of its own on a connected TCP socket of the HTTP client, so that a guard thread can
// read the socket's counters and cut the connection while another thread is blocked on it. The
// hold keeps the socket's number from being handed to a new socket until it is let go.
class WatchedSocket {
  public:
    virtual ~WatchedSocket() = default;

    // Bytes received so far, headers included; 0 when the system cannot tell.
    virtual std::uint64_t bytesReceived() const = 0;

    // Drops the connection at once (a reset) and discards what is queued, so a reader blocked
    // on it returns even while the peer keeps sending.
    virtual void abort() = 0;
};

// Takes a hold on the socket (the system's socket number or handle); null when none can be had.
std::unique_ptr<WatchedSocket> watchSocket(std::uintptr_t socket);

}  // namespace vesk
