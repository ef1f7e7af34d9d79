// One-shot reads of a transcript's text: its end, or its first line. Stateless; any thread.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::TranscriptReads {

/// Bytes of a window into a file that is being written, as text: up to three leading continuation bytes
/// (the window began inside a character) are skipped and an unfinished last character (the writer is half
/// way through it) is dropped. A line that still holds an invalid sequence is made empty (its line feed
/// stays), so the other lines are read as ever. Never absent; optional for the readers that pass it on.
[[nodiscard]] std::optional<std::string> decodedWindow(std::string bytes);

/// The whole lines of the last `maxBytes` of the file as text (`TranscriptTailFile::tail`: a line that begins
/// before the window is left out, one that begins at its first byte is kept), decoded by `decodedWindow`. An
/// empty file gives an empty text; absent when the file cannot be opened or read.
[[nodiscard]] std::optional<std::string> readTranscriptTail(const std::string& path, std::uint64_t maxBytes);

/// The file's first line without its line feed, read in 64 KiB chunks while fewer than `maxBytes` are
/// collected (so a longer line comes back cut, and fails to parse). Absent for a file that cannot be read,
/// an empty first line or text that is not UTF-8.
[[nodiscard]] std::optional<std::string> readFirstLine(const std::string& path, std::uint64_t maxBytes);

/// Calls `record` with each line of `text` that parses as a JSON object, in order. Lines that do not hold
/// `marker` are passed over before any parsing.
void forEachRecord(std::string_view text, const std::function<void(const JSONValue&)>& record,
                   std::string_view marker = {});

/// How the session was started, from the last 64 KiB of its transcript (HeadlessRun::entrypoint). Absent for
/// a file that cannot be opened, an empty file, or no entry point in that window.
[[nodiscard]] std::optional<std::string> readEntrypointFromTranscript(const std::string& path);

/// The first line of a Codex rollout, which it may make as long as this, parsed; absent when it is not a
/// JSON object.
inline constexpr std::uint64_t rolloutFirstLineLimit = 2'000'000;

} // namespace vidav::TranscriptReads
