/*
 * Wraps an accepted socket as the HTTP library's stream. beginRequest() sets a deadline and a byte
 * allowance, and fill(), the only path that receives, spends them; running out of either sets
 * overran_. Replies collect in gathered_ and leave through flush(), which waitForData(), fill(), a
 * write reaching 16 KiB and the destructor all call, so a reply is out before the stream waits on
 * the client again.
 */
#include "ConnectionStream.h"

#include <algorithm>
#include <cstring>

#include "ConnectionSocket.h"

namespace vesk {

ConnectionStream::ConnectionStream(socket_t sock, Limits limits) : sock_(sock), limits_(limits) {
    beginRequest();
}

ConnectionStream::~ConnectionStream() {
    flush();
}

void ConnectionStream::beginRequest() {
    deadline_ = Clock::now() + limits_.requestTime;
    bytesLeft_ = limits_.requestBytes;
    overran_ = false;
}

bool ConnectionStream::waitForData(std::chrono::milliseconds idle) {
    // Flushing first lets the client see the previous reply before it sends the next request;
    // bytes already buffered count as data without any wait.
    return flush() && (begin_ != end_ || waitUntilReadable(sock_, idle));
}

std::chrono::milliseconds ConnectionStream::timeLeft() const {
    // Clamped at zero, so a passed deadline becomes a zero wait rather than a negative one.
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()),
                    std::chrono::milliseconds(0));
}

bool ConnectionStream::is_readable() const {
    return begin_ != end_ || waitUntilReadable(sock_, timeLeft());
}

bool ConnectionStream::is_writable() const {
    return waitUntilWritable(sock_, limits_.writeTime);
}

ssize_t ConnectionStream::read(char* ptr, std::size_t size) {
    // The 0 (end of stream) and -1 from fill() pass straight to the library, and the buffer stays
    // empty then.
    if (begin_ == end_) {
        const ssize_t received = fill();
        if (received <= 0) {
            return received;
        }
    }
    const std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::fill() {
    // A reply gathered before reading on (an interim "100 Continue") must reach the client.
    if (!flush()) {
        return -1;
    }
    const auto left = timeLeft();
    if (bytesLeft_ == 0 || left.count() == 0) {
        overran_ = true;
        return -1;
    }
    // Never asks for more than the allowance: with 100 bytes left, at most 100 are received even
    // though the buffer holds 4096.
    const std::size_t wanted = std::min(buffer_.size(), bytesLeft_);
    const auto received = receiveWithin(sock_, buffer_.data(), wanted, left);
    if (received == kReceiveTimedOut) {
        overran_ = true;
        return -1;
    }
    if (received > 0) {
        begin_ = 0;
        end_ = static_cast<std::size_t>(received);
        bytesLeft_ -= end_;
    }
    return static_cast<ssize_t>(received);
}

ssize_t ConnectionStream::write(const char* ptr, std::size_t size) {
    gathered_.append(ptr, size);
    if (gathered_.size() >= kGatherBytes && !flush()) {
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::flush() {
    std::size_t sent = 0;
    while (sent < gathered_.size()) {
        const auto count =
            sendWithin(sock_, gathered_.data() + sent, gathered_.size() - sent, limits_.writeTime);
        if (count <= 0) {
            // A failed send drops the rest of the reply rather than keeping a partial one for a
            // later flush.
            gathered_.clear();
            return false;
        }
        sent += static_cast<std::size_t>(count);
    }
    gathered_.clear();
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    // Looked up once and reused; an unknown end is cached too, as empty and 0.
    if (!remote_) {
        remote_ = Endpoint{};
        socketEndpoint(sock_, true, remote_->ip, remote_->port);
    }
    ip = remote_->ip;
    port = remote_->port;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    if (!local_) {
        local_ = Endpoint{};
        socketEndpoint(sock_, false, local_->ip, local_->port);
    }
    ip = local_->ip;
    port = local_->port;
}

}  // namespace vesk
