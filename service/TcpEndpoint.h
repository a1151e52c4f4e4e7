#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Where a serial device server in its raw TCP server mode listens: the indicator's port is
// then written `tcp://HOST:PORT`, an IPv6 address in brackets (`tcp://[::1]:4001`).
struct TcpEndpoint {
    std::string host;  // a name or an address, an IPv6 address without its brackets
    int port = 0;

    // The endpoint as the settings write it, for messages.
    std::string uri() const;
};

// True when the port name is meant as a TCP endpoint (it begins with `tcp://`, in any case),
// well written or not.
bool namesTcpEndpoint(std::string_view portName);

// The endpoint a `tcp://` port name gives; nullopt with `problem` saying what is wrong.
std::optional<TcpEndpoint> parseTcpEndpoint(std::string_view portName, std::string& problem);

}  // namespace vesk
