// Every indicator protocol must read the same frames from the same bytes however the serial
// port happens to cut them into reads.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "Protocol.h"

namespace {

using namespace vesk;
using fuzz::require;

struct Reader {
    Protocol protocol;
    const char* pattern = nullptr;  // for Protocol::Pattern
};

// The patterns stand for the kinds users write: a fixed layout between control bytes with
// alternatives, and a line whose value and decimals run on until a terminator.
constexpr Reader kReaders[] = {
    {Protocol::Stx},
    {Protocol::Equals},
    {Protocol::EqualsForward},
    {Protocol::StatusWord},
    {Protocol::AsciiLine},
    {Protocol::Auto},
    {Protocol::Pattern,
     R"(\x02(?<sign>[ -])(?<value>[ 0-9.]{7})(?:(?<stable>[GN])|(?<motion>M)|(?<overload>O)|U)\x03)"},
    {Protocol::Pattern,
     R"((?:(?<overload>OL)|(?<sign>[-+]?)(?<value> *[0-9.]+)(?:/(?<decimals>\d))?)(?<motion>\?)?kg\r?\n)"},
};

std::unique_ptr<FrameParser> makeParser(const Reader& reader) {
    if (reader.pattern == nullptr)
        return makeFrameParser(reader.protocol);
    static std::map<const char*, FramePattern::Compiled> compiledPatterns;
    auto found = compiledPatterns.find(reader.pattern);
    if (found == compiledPatterns.end())
        found =
            compiledPatterns.emplace(reader.pattern, FramePattern::compile(reader.pattern)).first;
    require(found->second.pattern != nullptr, "the fuzzed pattern compiles", found->second.error);
    return makeFrameParser(reader.protocol, found->second.pattern);
}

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
Outcome readInPieces(const Reader& reader, std::string_view stream,
                     const std::vector<std::size_t>& pieceLengths) {
    const std::unique_ptr<FrameParser> parser = makeParser(reader);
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

// Input: one byte picks the reader, one byte the number of cut lengths, that many bytes the
// lengths (1 to 256, used in turn), and the rest is the stream from the indicator.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const Reader& reader = kReaders[data[0] % std::size(kReaders)];
    const std::size_t cutCount = std::min<std::size_t>(data[1] % 8 + 1, size - 2);
    std::vector<std::size_t> pieceLengths;
    for (std::size_t i = 0; i < cutCount; ++i)
        pieceLengths.push_back(std::size_t{data[2 + i]} + 1);
    const std::string_view stream(reinterpret_cast<const char*>(data + 2 + cutCount),
                                  size - 2 - cutCount);

    const Outcome whole = readInPieces(reader, stream, {});
    const Outcome cut = readInPieces(reader, stream, pieceLengths);
    const Outcome byteByByte = readInPieces(reader, stream, {1});
    require(cut.frames == whole.frames, "cut reads give the frames of one read",
            "one read:\n" + whole.frames + "cut reads:\n" + cut.frames);
    require(byteByByte.frames == whole.frames, "single bytes give the frames of one read",
            "one read:\n" + whole.frames + "single bytes:\n" + byteByByte.frames);
    return 0;
}
