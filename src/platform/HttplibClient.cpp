/*
 * Sends one HTTP POST over plain http with cpp-httplib, bounding the connect, read, write and
 * total time and the size of the reply. post parses the address, sets up a fresh client that
 * neither keeps the connection alive nor follows redirects, and attaches handlers that refuse a
 * body announced or received beyond maxBodyBytes. The send runs under an ExchangeGuard, whose own
 * thread watches the deadline and the raw bytes received on the socket and stops the client when
 * either is passed. On failure the reason is picked in this order: the guard's verdict, then a
 * handler's abort reason, then the library's error code.
 */
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Http.h"
#include "platform/Text.h"
#include "platform/WatchedSocket.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

// host is already stripped of IPv6 brackets; port stays 80 when the address names none.
struct Target {
    std::string host;
    int port = 80;
    std::string path;
};

// Only plain "http://host[:port][/path]" addresses: the weight service speaks nothing else.
std::optional<Target> parseHttpUrl(const std::string& url) {
    constexpr std::string_view kScheme = "http://";
    if (url.size() < kScheme.size() ||
        !equalsIgnoreAsciiCase(std::string_view(url).substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    const std::string rest = url.substr(kScheme.size());
    const auto pathStart = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, pathStart);
    Target target;
    target.path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (target.path.front() != '/')
        target.path.insert(0, "/");
    // The last colon marks a port only outside brackets: "[::1]:8080" has the port 8080, while
    // "[::1]" has none, because the byte before its last colon is ':' and not ']'.
    const auto colon = authority.rfind(':');
    const bool bracketed = !authority.empty() && authority.front() == '[';
    const bool hasPort = colon != std::string::npos && (!bracketed || authority[colon - 1] == ']');
    target.host = hasPort ? authority.substr(0, colon) : authority;
    if (bracketed && target.host.size() >= 2 && target.host.back() == ']')
        target.host = target.host.substr(1, target.host.size() - 2);
    if (target.host.empty())
        return std::nullopt;
    if (hasPort) {
        const std::string portText = authority.substr(colon + 1);
        if (portText.empty() || portText.size() > 5 ||
            portText.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        target.port = std::stoi(portText);
        if (target.port < 1 || target.port > 65535)
            return std::nullopt;
    }
    return target;
}

// Splits milliseconds into seconds and microseconds for the library, e.g. 2500 gives (2, 500000);
// zero or a negative value becomes 1 ms.
void setTimeout(int milliseconds, const std::function<void(time_t, time_t)>& set) {
    const int ms = milliseconds > 0 ? milliseconds : 1;
    set(ms / 1000, static_cast<time_t>(ms % 1000) * 1000);
}

// Ends an exchange that outlives its total time, or whose reply outgrows its limit, by shutting
// the client's socket: a peer that drips a byte now and then never trips the per-read time-out,
// and one that floods header lines is never stopped by a body limit.
class ExchangeGuard {
  public:
    enum class Verdict { None, Overran, TooLarge };

    ExchangeGuard(httplib::Client& client, Clock::time_point at, std::uint64_t maxBytes)
        : client_(client), at_(at), maxBytes_(maxBytes) {
        // Every socket the client opens goes through watchSocket first; the callback captures
        // this, so the destructor clears it again before the guard goes away.
        client_.set_socket_options([this](socket_t socket) { watchSocket(socket); });
        guard_ = std::thread([this] { watch(); });
    }
    // done_ is set under the lock and the thread joined before any member is destroyed; holds_
    // therefore outlives the watcher's last use of socket_.
    ~ExchangeGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        guard_.join();
        client_.set_socket_options(nullptr);
    }
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;

    // Reports Overran once the deadline has passed even if the watcher has not woken yet, so a
    // send that failed at the deadline is still blamed on the time limit.
    Verdict verdict() const {
        std::lock_guard lock(mutex_);
        if (verdict_ == Verdict::None && Clock::now() >= at_)
            return Verdict::Overran;
        return verdict_;
    }

  private:
    static constexpr auto kLookEvery = std::chrono::milliseconds(20);

    // A hold on the client's socket (on each one, should the client try several addresses),
    // kept until the guard is done.
    void watchSocket(socket_t socket) {
        // socket_ is set even when the hold is empty, which leaves the guard without a byte count
        // for that socket; every non-empty hold stays in holds_, so socket_ never points at a
        // freed object.
        auto hold = vesk::watchSocket(static_cast<std::uintptr_t>(socket));
        std::lock_guard lock(mutex_);
        socket_ = hold.get();
        if (hold)
            holds_.push_back(std::move(hold));
    }

    void watch() {
        std::unique_lock lock(mutex_);
        // Wakes every 20 ms, or at the deadline if that comes sooner, and leaves the loop as soon
        // as done_ is set.
        while (!wake_.wait_until(lock, std::min(at_, Clock::now() + kLookEvery),
                                 [this] { return done_; })) {
            if (Clock::now() >= at_)
                verdict_ = Verdict::Overran;
            else if (socket_ != nullptr && socket_->bytesReceived() > maxBytes_)
                verdict_ = Verdict::TooLarge;
            if (verdict_ != Verdict::None) {
                WatchedSocket* const socket = socket_;
                // The lock is released before calling into the client, so the client's thread can
                // still take it in watchSocket; the watcher ends after its first verdict.
                lock.unlock();
                client_.stop();
                if (socket != nullptr)
                    socket->abort();
                return;
            }
        }
    }

    httplib::Client& client_;
    Clock::time_point at_;
    // A limit on all bytes read from the socket, status line and headers included, not on the body
    // alone.
    std::uint64_t maxBytes_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    Verdict verdict_ = Verdict::None;
    WatchedSocket* socket_ = nullptr;
    std::vector<std::unique_ptr<WatchedSocket>> holds_;
    std::thread guard_;
};

// The Read message names readTimeoutMs, the per-read silence limit, not the total time.
std::string describeError(httplib::Error error, const std::string& where, const HttpRequest& r) {
    const std::string ms = std::to_string(r.readTimeoutMs) + " ms";
    switch (error) {
        case httplib::Error::Connection:
            return "could not connect to " + where + " (refused or unreachable)";
        case httplib::Error::ConnectionTimeout:
            return "connecting to " + where + " timed out after " +
                   std::to_string(r.connectTimeoutMs) + " ms";
        case httplib::Error::Read:
            return "reading the reply from " + where +
                   " failed: the connection closed or stayed silent for " + ms;
        case httplib::Error::Write:
            return "sending the request to " + where + " failed";
        case httplib::Error::Compression:
            return "the reply from " + where + " could not be decompressed";
        default:
            return "the exchange with " + where + " failed (" + httplib::to_string(error) + ")";
    }
}

class HttplibClient final : public HttpPort {
  public:
    HttpResponse post(const HttpRequest& request) override;
};

HttpResponse HttplibClient::post(const HttpRequest& request) {
    HttpResponse out;
    const auto target = parseHttpUrl(request.url);
    if (!target) {
        out.error = "not an http:// address: " + request.url;
        return out;
    }
    const std::string where = target->host + ":" + std::to_string(target->port);
    httplib::Client client(target->host, target->port);
    setTimeout(request.connectTimeoutMs,
               [&](time_t s, time_t us) { client.set_connection_timeout(s, us); });
    setTimeout(request.readTimeoutMs, [&](time_t s, time_t us) { client.set_read_timeout(s, us); });
    setTimeout(request.readTimeoutMs,
               [&](time_t s, time_t us) { client.set_write_timeout(s, us); });
    client.set_keep_alive(false);
    client.set_follow_location(false);

    httplib::Request req;
    req.method = "POST";
    req.path = target->path;
    for (const auto& [name, value] : request.headers)
        req.set_header(name, value);
    if (!request.contentType.empty())
        req.set_header("Content-Type", request.contentType);
    req.body = request.body;

    std::string abortReason;
    const std::string tooLarge = "the reply from " + where + " is larger than " +
                                 std::to_string(request.maxBodyBytes) + " bytes";
    // Refuses the reply as soon as its headers announce a Content-Length above the limit, before
    // any body is read.
    req.response_handler = [&](const httplib::Response& res) {
        const auto announced = res.get_header_value<uint64_t>("Content-Length");
        if (res.has_header("Content-Length") && announced > request.maxBodyBytes) {
            abortReason = tooLarge;
            return false;
        }
        return true;
    };
    // The body collects in out.body rather than in res; with a limit of 1000, 900 bytes held and a
    // chunk of 200, the total of 1100 is refused.
    req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        if (out.body.size() + length > request.maxBodyBytes) {
            abortReason = tooLarge;
            return false;
        }
        out.body.append(data, length);
        return true;
    };

    httplib::Response res;
    auto error = httplib::Error::Success;
    bool completed = false;
    auto verdict = ExchangeGuard::Verdict::None;
    {
        // Room for the status line and headers on top of the body.
        constexpr std::uint64_t kHeaderRoom = 64 * 1024;
        // The guard lives only inside this block, so its thread is joined and the socket callback
        // cleared before the results are read.
        ExchangeGuard guard(client,
                            Clock::now() + std::chrono::milliseconds(request.totalTimeoutMs),
                            request.maxBodyBytes + kHeaderRoom);
        completed = client.send(req, res, error);
        // A completed exchange is kept even if the deadline passed meanwhile; the verdict is asked
        // for only on failure.
        if (!completed)
            verdict = guard.verdict();
    }
    out.status = res.status;
    if (completed)
        return out;
    // A failed exchange returns no partial body.
    out.body.clear();
    // The guard's verdict comes first because shutting the socket makes send report an ordinary
    // read or connection error.
    if (verdict == ExchangeGuard::Verdict::Overran)
        out.error = "the exchange with " + where + " took longer than " +
                    std::to_string(request.totalTimeoutMs) + " ms";
    else if (verdict == ExchangeGuard::Verdict::TooLarge)
        out.error = tooLarge;
    else if (!abortReason.empty())
        out.error = abortReason;
    else
        out.error = describeError(error, where, request);
    return out;
}

}  // namespace

// Each call gives a new client with no state shared with others.
std::unique_ptr<HttpPort> makeHttpClient() {
    return std::make_unique<HttplibClient>();
}

}  // namespace vesk
