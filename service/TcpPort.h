#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "SerialPort.h"
#include "TcpEndpoint.h"

namespace vesk {

// The indicator behind a serial device server: the server's raw TCP connection carries the
// indicator's bytes as its serial port would. The connection is only ever read from.
struct TcpPortLimits {
    // For the name lookup, and again for connecting to all of the name's addresses together,
    // so that an address that swallows the connection attempt holds the reader no longer.
    static constexpr int kLookupTimeoutMs = 3000;
    static constexpr int kConnectTimeoutMs = 3000;
    // A server that has gone without closing the connection (powered off, cable pulled) is
    // noticed by keepalive probes: the first after this much silence, then every interval.
    static constexpr int kKeepaliveIdleMs = 5000;
    static constexpr int kKeepaliveIntervalMs = 2000;
    static constexpr int kKeepaliveProbes = 3;
};

// Connects to the only addresses the endpoint's host has; nothing else is ever tried. On
// failure returns nullptr and says why in `error`, naming the host and the port.
std::unique_ptr<SerialPort> openTcpPort(const TcpEndpoint& endpoint, std::string& error);

// Tries the `count` addresses of a name in turn within one connect time-out for all of them:
// each gets an even share of the time that is left, so that one that swallows the attempt
// leaves the others a turn. `attempt(index, timeoutMs, reason)` is true once connected, else
// says why in `reason` (empty when its time ran out). The index connected, or -1 with the last
// reason.
int connectInTurn(std::size_t count,
                  const std::function<bool(std::size_t, int, std::string&)>& attempt,
                  std::string& reason);

// The messages of the TCP port, the same on every system; `reason` is the system's text.
namespace tcp_messages {
std::string lookupFailed(const TcpEndpoint& endpoint, const std::string& reason);
std::string lookupTimedOut(const TcpEndpoint& endpoint);
std::string connectFailed(const TcpEndpoint& endpoint, const std::string& reason);
std::string connectTimedOut(const TcpEndpoint& endpoint);
std::string closedByServer();
std::string readFailed(const std::string& reason);
}  // namespace tcp_messages

}  // namespace vesk
