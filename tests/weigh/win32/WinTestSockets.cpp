/*
 * Gives the same loopback test-socket helpers on Windows through Winsock, which is started once on
 * first listen. native converts TestSocket values to SOCKET. acceptWithin waits with select
 * instead of poll. systemCountsReceivedBytes opens a throwaway loopback connection and probes it
 * with a vendor ioctl, reporting only whether that call succeeds.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "weigh/TestSockets.h"

namespace vesk::test {
namespace {

void startWinsock() {
    // The function-local static runs WSAStartup once per process. Later calls only re-check the
    // stored result, so a failed start throws on every call.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        throw std::runtime_error("Winsock did not start");
}

SOCKET native(TestSocket socket) {
    return static_cast<SOCKET>(socket);
}

}  // namespace

TestSocket listenOnLoopback(int& port) {
    startWinsock();
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(address.sin_port);
    return static_cast<TestSocket>(listener);
}

TestSocket acceptWithin(TestSocket listener, int waitMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(native(listener), &readable);
    // Milliseconds are split into seconds and microseconds; for example, 2500 ms becomes {2,
    // 500000}.
    timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    // Winsock ignores the first argument. A timeout (0) and an error (negative) both give
    // kNoSocket.
    if (::select(0, &readable, nullptr, nullptr, &wait) <= 0)
        return kNoSocket;
    const SOCKET connection = ::accept(native(listener), nullptr, nullptr);
    return connection == INVALID_SOCKET ? kNoSocket : static_cast<TestSocket>(connection);
}

bool sendAll(TestSocket socket, const std::string& text) {
    // The length is cast to int because Winsock's send takes an int. A single call is made, so a
    // partial send counts as failure.
    return ::send(native(socket), text.data(), static_cast<int>(text.size()), 0) ==
           static_cast<int>(text.size());
}

void closeSocket(TestSocket socket) {
    ::closesocket(native(socket));
}

// Asks a real loopback connection, the way the HTTP client's guard does.
bool systemCountsReceivedBytes() {
    int port = 0;
    // Going through listenOnLoopback makes sure Winsock is started before the client socket is
    // created.
    const SOCKET listener = native(listenOnLoopback(port));
    const SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    bool counts = false;
    // The connect completes against the listen backlog without any accept. The ioctl's output
    // buffers are never read; only its success decides the result.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        DWORD version = 0;
        char info[256];
        DWORD returned = 0;
        counts = WSAIoctl(client, _WSAIORW(IOC_VENDOR, 39), &version, sizeof version, info,
                          sizeof info, &returned, nullptr, nullptr) == 0;
    }
    ::closesocket(client);
    ::closesocket(listener);
    return counts;
}

}  // namespace vesk::test
