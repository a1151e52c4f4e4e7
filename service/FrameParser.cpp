/*
 * Default feed() that runs a subclass's scanAt() over the buffered bytes and keeps only what may
 * still begin a frame.
 */
#include "FrameParser.h"

namespace vesk {

std::vector<ParsedFrame> FrameParser::feed(std::string_view bytes) {
    buffer_.append(bytes);
    std::vector<ParsedFrame> frames;
    std::size_t start = 0;
    while (start < buffer_.size()) {
        Scan scan = scanAt(std::string_view(buffer_).substr(start));
        if (scan.outcome == Scan::Outcome::NeedMore) {
            break;
        }
        if (scan.outcome == Scan::Outcome::NotAFrame) {
            ++start;
            ++droppedBytes_;
            continue;
        }
        frames.push_back(std::move(scan.frame));
        start += scan.length;
    }
    buffer_.erase(0, start);
    // Keeps only the last 4096 bytes: with 5000 waiting, the oldest 904 are dropped and counted.
    if (buffer_.size() > kMaxBuffered) {
        droppedBytes_ += buffer_.size() - kMaxBuffered;
        buffer_.erase(0, buffer_.size() - kMaxBuffered);
    }
    return frames;
}

}  // namespace vesk
