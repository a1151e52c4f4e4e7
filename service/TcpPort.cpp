#include "TcpPort.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vesk {

int connectInTurn(std::size_t count,
                  const std::function<bool(std::size_t, int, std::string&)>& attempt,
                  std::string& reason) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(TcpPortLimits::kConnectTimeoutMs);
    for (std::size_t i = 0; i < count; ++i) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto share =
            std::max<std::int64_t>(left.count(), 0) / static_cast<std::int64_t>(count - i);
        if (attempt(i, static_cast<int>(share), reason)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace vesk

namespace vesk::tcp_messages {
namespace {

std::string seconds(int ms) {
    return std::to_string(ms / 1000) + "秒";
}

}  // namespace

std::string lookupFailed(const TcpEndpoint& endpoint, const std::string& reason) {
    return "串口服务器" + endpoint.uri() + "的主机名" + endpoint.host + "无法解析：" + reason;
}

std::string lookupTimedOut(const TcpEndpoint& endpoint) {
    return "串口服务器" + endpoint.uri() + "的主机名" + endpoint.host + "在" +
           seconds(TcpPortLimits::kLookupTimeoutMs) + "内未能解析";
}

std::string connectFailed(const TcpEndpoint& endpoint, const std::string& reason) {
    return "连接串口服务器" + endpoint.uri() + "(主机" + endpoint.host + "，端口" +
           std::to_string(endpoint.port) + ")失败：" + reason;
}

std::string connectTimedOut(const TcpEndpoint& endpoint) {
    return connectFailed(endpoint, seconds(TcpPortLimits::kConnectTimeoutMs) + "内未能建立连接");
}

std::string closedByServer() {
    return "串口服务器关闭了连接";
}

std::string readFailed(const std::string& reason) {
    return "读取连接失败：" + reason;
}

}  // namespace vesk::tcp_messages
