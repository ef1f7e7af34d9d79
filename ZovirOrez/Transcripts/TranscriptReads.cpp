#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include "ZovirOrez/Session/HeadlessRun.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <algorithm>

namespace vidav::TranscriptReads {
namespace {

inline constexpr std::size_t firstLineChunk = 65'536;
inline constexpr std::uint64_t entrypointWindow = 65'536;

bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

/// How many bytes the sequence that `lead` starts takes; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

/// The length of `bytes` without a last sequence that the end cuts short.
std::size_t withoutUnfinishedEnd(std::string_view bytes) {
    // A sequence is at most four bytes: its lead stands within the last four.
    const std::size_t lookBack = std::min<std::size_t>(bytes.size(), 4);
    for (std::size_t back = 1; back <= lookBack; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (isContinuationByte(byte))
            continue;
        const std::size_t length = sequenceLength(byte);
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

/// `text` with every line that is not UTF-8 made empty: one bad line, written by whatever wrote it, costs
/// that line and not the window. The line feeds stay, so the lines keep their places.
std::string withInvalidLinesBlanked(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t start = 0; start <= text.size();) {
        const auto feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        const std::string_view line = text.substr(start, end - start);
        if (isValidUTF8(line))
            kept.append(line);
        if (feed == std::string_view::npos)
            break;
        kept.push_back('\n');
        start = feed + 1;
    }
    return kept;
}

} // namespace

std::optional<std::string> decodedWindow(std::string bytes) {
    std::string_view window = bytes;
    for (int skipped = 0;
         skipped < 3 && !window.empty() && isContinuationByte(static_cast<unsigned char>(window[0]));
         ++skipped)
        window.remove_prefix(1);
    window.remove_suffix(window.size() - withoutUnfinishedEnd(window));
    if (!isValidUTF8(window))
        return withInvalidLinesBlanked(window);
    if (window.size() == bytes.size())
        return bytes;
    return std::string(window);
}

void forEachRecord(std::string_view text, const std::function<void(const JSONValue&)>& record,
                   std::string_view marker) {
    for (std::size_t start = 0; start < text.size();) {
        const auto feed = text.find('\n', start);
        const std::string_view line =
            text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        start = feed == std::string_view::npos ? text.size() : feed + 1;
        if (line.empty() || line.find(marker) == std::string_view::npos)
            continue;
        if (const auto parsed = parseJSON(line); parsed && parsed->is_object())
            record(*parsed);
    }
}

std::optional<std::string> readTranscriptTail(const std::string& path, std::uint64_t maxBytes) {
    const auto file = TranscriptTailFile::open(path.c_str());
    if (!file)
        return std::nullopt;
    auto lines = file->tail(maxBytes);
    if (!lines)
        return std::nullopt;
    return decodedWindow(std::move(*lines));
}

std::optional<std::string> readFirstLine(const std::string& path, std::uint64_t maxBytes) {
    const auto file = TranscriptTailFile::open(path.c_str());
    if (!file)
        return std::nullopt;
    std::string line;
    std::string chunk;
    while (line.size() < maxBytes && line.size() < file->size()) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(firstLineChunk, file->size() - line.size()));
        if (!file->readRange(line.size(), length, chunk))
            return std::nullopt;
        const auto feed = chunk.find('\n');
        line.append(chunk, 0, feed);
        if (feed != std::string::npos)
            break;
    }
    if (line.empty() || !isValidUTF8(line))
        return std::nullopt;
    return line;
}

std::optional<std::string> readEntrypointFromTranscript(const std::string& path) {
    const auto text = readTranscriptTail(path, entrypointWindow);
    if (!text || text->empty())
        return std::nullopt;
    return HeadlessRun::entrypoint(*text);
}

} // namespace vidav::TranscriptReads
