// Its keepalive settings after Winsock (TcpSocketSystem.h), and windows.h last.
#include "TcpSocket.h"

#include <mstcpip.h>

#include <windows.h>

#include <algorithm>
#include <climits>

#include "TcpPort.h"
#include "platform/win32/WideText.h"

namespace vesk::tcp_socket {
namespace {

std::string socketError(int code) {
    return win32::systemMessage(static_cast<DWORD>(code));
}

timeval toTimeval(int ms) {
    return timeval{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

// A refused connect shows in the exception set, a made one in the write set.
int waitConnected(SOCKET sock, int timeoutMs) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(sock, &writable);
    FD_SET(sock, &failed);
    timeval limit = toTimeval(timeoutMs);
    if (select(0, nullptr, &writable, &failed, &limit) <= 0) {
        return WSAETIMEDOUT;
    }
    int status = 0;
    int length = sizeof status;
    getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &length);
    return status;
}

}  // namespace

// Winsock is started once for the process and left running: the port is opened again and
// again for as long as the service runs.
bool ready(std::string& reason) {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        reason = socketError(WSASYSNOTREADY);
    }
    return started;
}

std::string lookupError(int status) {
    return socketError(status);
}

Socket connectWithin(const Address& address, int timeoutMs, std::string& error) {
    const SOCKET sock = socket(address.family, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET) {
        error = socketError(WSAGetLastError());
        return kNoSocket;
    }
    u_long nonBlocking = 1;
    ioctlsocket(sock, FIONBIO, &nonBlocking);
    int status = 0;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        status = WSAGetLastError();
        if (status == WSAEWOULDBLOCK) {
            status = waitConnected(sock, timeoutMs);
        }
    }
    if (status != 0) {
        error = status == WSAETIMEDOUT ? std::string() : socketError(status);
        closesocket(sock);
        return kNoSocket;
    }
    return sock;
}

void keepAlive(Socket socket) {
    tcp_keepalive settings{};
    settings.onoff = 1;
    settings.keepalivetime = TcpPortLimits::kKeepaliveIdleMs;
    settings.keepaliveinterval = TcpPortLimits::kKeepaliveIntervalMs;
    DWORD returned = 0;
    WSAIoctl(socket, SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0, &returned, nullptr,
             nullptr);
}

// select() rather than WSAPoll, as the rest of the service: its fd_set holds any socket value.
bool waitReadable(Socket socket, int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval limit = toTimeval(timeoutMs);
    return select(0, &readable, nullptr, nullptr, &limit) > 0;
}

std::ptrdiff_t receive(Socket socket, char* buffer, std::size_t capacity, std::string& error) {
    const int wanted = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
    const int count = recv(socket, buffer, wanted, 0);
    if (count != SOCKET_ERROR) {
        return count;
    }
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {
        return kNothingYet;
    }
    error = socketError(code);
    return -1;
}

void closeSocket(Socket socket) {
    closesocket(socket);
}

}  // namespace vesk::tcp_socket
