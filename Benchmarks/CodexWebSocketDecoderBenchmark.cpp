// Decoding Codex's control socket: one large text message arriving in 16 KiB reads, as one frame and as
// 64 KiB fragments. Both must stay linear in the bytes read: decoded frames are consumed by an offset, not
// by copying the rest of the buffer forward after every frame. The yardstick is a plain copy of the same
// bytes in the same chunks.
#include "ZovirOrez/Codex/CodexWebSocketDecoder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t kReadSize = 16 * 1024;

std::string unmaskedFrame(std::uint8_t opcode, std::string_view payload, bool final) {
    std::string frame{static_cast<char>((final ? 0x80 : 0) | opcode)};
    if (payload.size() <= 125) {
        frame += static_cast<char>(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        frame += '\x7E';
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xFF);
    } else {
        frame += '\x7F';
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF);
    }
    frame += payload;
    return frame;
}

/// A message of `mebibytes` MiB, as one frame or as fragments of `fragment` bytes.
std::string messageBytes(std::size_t mebibytes, std::size_t fragment) {
    const std::string payload(mebibytes * 1024 * 1024, 'x');
    if (fragment == 0)
        return unmaskedFrame(1, payload, true);
    std::string bytes;
    for (std::size_t offset = 0; offset < payload.size(); offset += fragment) {
        const bool last = offset + fragment >= payload.size();
        bytes += unmaskedFrame(offset == 0 ? 1 : 0, std::string_view(payload).substr(offset, fragment), last);
    }
    return bytes;
}

void decodeInReads(benchmark::State& state, std::size_t fragment) {
    const auto mebibytes = static_cast<std::size_t>(state.range(0));
    const std::string bytes = messageBytes(mebibytes, fragment);
    for (auto _ : state) {
        vidav::CodexWebSocketDecoder decoder(8 * 1024 * 1024);
        std::size_t messages = 0;
        for (std::size_t offset = 0; offset < bytes.size(); offset += kReadSize) {
            auto events = decoder.feed(std::string_view(bytes).substr(offset, kReadSize));
            if (!events) {
                state.SkipWithError("the message was refused");
                return;
            }
            messages += events->size();
        }
        if (messages != 1)
            state.SkipWithError("the message was not decoded as one");
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_CodexWebSocketOneFrameInReads(benchmark::State& state) {
    decodeInReads(state, 0);
}
BENCHMARK(BM_CodexWebSocketOneFrameInReads)->Arg(2)->Arg(4)->Arg(8)->Complexity(benchmark::oN);

void BM_CodexWebSocketFragmentsInReads(benchmark::State& state) {
    decodeInReads(state, 64 * 1024);
}
BENCHMARK(BM_CodexWebSocketFragmentsInReads)->Arg(2)->Arg(4)->Arg(8)->Complexity(benchmark::oN);

/// The yardstick: appending the same bytes in the same reads to one buffer.
void BM_CodexWebSocketCopyYardstick(benchmark::State& state) {
    const std::string bytes = messageBytes(static_cast<std::size_t>(state.range(0)), 0);
    for (auto _ : state) {
        std::string buffer;
        for (std::size_t offset = 0; offset < bytes.size(); offset += kReadSize)
            buffer.append(std::string_view(bytes).substr(offset, kReadSize));
        benchmark::DoNotOptimize(buffer);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CodexWebSocketCopyYardstick)->Arg(2)->Arg(4)->Arg(8)->Complexity(benchmark::oN);

} // namespace
