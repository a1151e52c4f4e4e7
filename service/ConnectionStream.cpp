#include "ConnectionStream.h"

#include <algorithm>
#include <cstring>

#include "ConnectionSocket.h"

namespace vesk {

ConnectionStream::ConnectionStream(socket_t sock, Limits limits) : sock_(sock), limits_(limits) {
    beginRequest();
}

void ConnectionStream::beginRequest() {
    deadline_ = Clock::now() + limits_.requestTime;
    bytesLeft_ = limits_.requestBytes;
    overran_ = false;
}

bool ConnectionStream::waitForData(std::chrono::milliseconds idle) {
    return begin_ != end_ || waitUntilReadable(sock_, idle);
}

std::chrono::milliseconds ConnectionStream::timeLeft() const {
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
    if (bytesLeft_ == 0 || timeLeft().count() == 0 || !waitUntilReadable(sock_, timeLeft())) {
        overran_ = true;
        return -1;
    }
    const std::size_t wanted = std::min(buffer_.size(), bytesLeft_);
    const ssize_t received = httplib::detail::read_socket(sock_, buffer_.data(), wanted, 0);
    if (received > 0) {
        begin_ = 0;
        end_ = static_cast<std::size_t>(received);
        bytesLeft_ -= end_;
    }
    return received;
}

ssize_t ConnectionStream::write(const char* ptr, std::size_t size) {
    if (!is_writable()) {
        return -1;
    }
    return httplib::detail::send_socket(sock_, ptr, size, 0);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    socketEndpoint(sock_, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    socketEndpoint(sock_, false, ip, port);
}

}  // namespace vesk
