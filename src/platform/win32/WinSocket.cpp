// Winsock before windows.h, which would otherwise pull in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstddef>

#include "platform/WatchedSocket.h"

namespace vesk {
namespace {

// The byte counters of Windows 10 1703 and later; older systems refuse the request, and then
// only the exchange's total time-out guards against a flooding peer. Spelled out here because
// the headers offer them only to programs built for Windows 10.
constexpr DWORD kTcpInfoRequest = _WSAIORW(IOC_VENDOR, 39);

struct TcpInfoV0 {
    int state;
    ULONG mss;
    ULONG64 connectionTimeMs;
    BOOLEAN timestampsEnabled;
    ULONG rttUs;
    ULONG minRttUs;
    ULONG bytesInFlight;
    ULONG cwnd;
    ULONG sndWnd;
    ULONG rcvWnd;
    ULONG rcvBuf;
    ULONG64 bytesOut;
    ULONG64 bytesIn;
    ULONG bytesReordered;
    ULONG bytesRetrans;
    ULONG fastRetrans;
    ULONG dupAcksIn;
    ULONG timeoutEpisodes;
    UCHAR synRetrans;
};

// A second descriptor of the same connection: the client may close its own at any moment, and
// the number could then be handed to another socket while the guard still holds it.
class DuplicatedSocket final : public WatchedSocket {
  public:
    explicit DuplicatedSocket(SOCKET copy) : copy_(copy) {}
    ~DuplicatedSocket() override { closesocket(copy_); }
    DuplicatedSocket(const DuplicatedSocket&) = delete;
    DuplicatedSocket& operator=(const DuplicatedSocket&) = delete;

    std::uint64_t bytesReceived() const override {
        DWORD version = 0;
        TcpInfoV0 info{};
        DWORD returned = 0;
        if (WSAIoctl(copy_, kTcpInfoRequest, &version, sizeof version, &info, sizeof info,
                     &returned, nullptr, nullptr) != 0)
            return 0;
        return returned >= offsetof(TcpInfoV0, bytesIn) + sizeof info.bytesIn ? info.bytesIn : 0;
    }

    // A zero linger makes the close a reset; the shutdown wakes a reader blocked on the
    // connection, and data the peer sends after it resets the connection too.
    void abort() override {
        linger resetOnClose{};
        resetOnClose.l_onoff = 1;
        resetOnClose.l_linger = 0;
        setsockopt(copy_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&resetOnClose),
                   sizeof resetOnClose);
        shutdown(copy_, SD_BOTH);
    }

  private:
    SOCKET copy_;
};

}  // namespace

std::unique_ptr<WatchedSocket> watchSocket(std::uintptr_t socket) {
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(static_cast<SOCKET>(socket), GetCurrentProcessId(), &info) != 0)
        return nullptr;
    const SOCKET copy =
        WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    if (copy == INVALID_SOCKET)
        return nullptr;
    return std::make_unique<DuplicatedSocket>(copy);
}

}  // namespace vesk
