// Every indicator protocol must read the same frames from the same bytes however the serial
// port happens to cut them into reads.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "Protocol.h"

namespace {

using namespace vesk;
using fuzz::require;

constexpr Protocol kProtocols[] = {Protocol::Stx,           Protocol::Equals,
                                   Protocol::EqualsForward, Protocol::StatusWord,
                                   Protocol::AsciiLine,     Protocol::Auto};

std::string describe(const std::vector<ParsedFrame>& frames) {
    std::string text;
    for (const ParsedFrame& frame : frames) {
        text += std::to_string(static_cast<int>(frame.kind)) + ":" + frame.value.toJsonNumber() +
                ":" + (frame.stable ? (*frame.stable ? "stable" : "moving") : "-") + ":" +
                frame.problem + "\n";
    }
    return text;
}

struct Outcome {
    std::string frames;
    std::string parserName;
};

// Feeds the stream in reads of the given lengths, taken in turn; an empty list means one
// read of everything.
Outcome readInPieces(Protocol protocol, std::string_view stream,
                     const std::vector<std::size_t>& pieceLengths) {
    const std::unique_ptr<FrameParser> parser = makeFrameParser(protocol);
    std::vector<ParsedFrame> frames;
    std::size_t next = 0;
    while (!stream.empty()) {
        const std::size_t length =
            pieceLengths.empty() ? stream.size() : pieceLengths[next++ % pieceLengths.size()];
        for (ParsedFrame& frame : parser->feed(stream.substr(0, length)))
            frames.push_back(std::move(frame));
        stream.remove_prefix(std::min(length, stream.size()));
    }
    return {describe(frames), parser->name()};
}

}  // namespace

// Input: one byte picks the protocol, one byte the number of cut lengths, that many bytes the
// lengths (1 to 256, used in turn), and the rest is the stream from the indicator.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const Protocol protocol = kProtocols[data[0] % std::size(kProtocols)];
    const std::size_t cutCount = std::min<std::size_t>(data[1] % 8 + 1, size - 2);
    std::vector<std::size_t> pieceLengths;
    for (std::size_t i = 0; i < cutCount; ++i)
        pieceLengths.push_back(std::size_t{data[2 + i]} + 1);
    const std::string_view stream(reinterpret_cast<const char*>(data + 2 + cutCount),
                                  size - 2 - cutCount);

    const Outcome whole = readInPieces(protocol, stream, {});
    const Outcome cut = readInPieces(protocol, stream, pieceLengths);
    const Outcome byteByByte = readInPieces(protocol, stream, {1});
    require(cut.frames == whole.frames, "cut reads give the frames of one read",
            "one read:\n" + whole.frames + "cut reads:\n" + cut.frames);
    require(byteByByte.frames == whole.frames, "single bytes give the frames of one read",
            "one read:\n" + whole.frames + "single bytes:\n" + byteByByte.frames);
    return 0;
}
