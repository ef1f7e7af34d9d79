// Small pieces the one-shot readers of the agents' own stores share: the text of a content value, a file's
// modification time, the newest file of a folder, and whole-file reads of a store's JSON. Stateless; any
// thread; nothing is reported, what cannot be read is absent.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::StoreReads {

/// A file that another program's store holds whole (a conversation, a settings file) is read only up to
/// this size; a larger one counts as unreadable.
inline constexpr std::size_t wholeFileLimit = 32u << 20;
/// A file modified this long before the process start still counts as the process's: the agent may have
/// begun writing just before the process the card records had started.
inline constexpr Duration afterTolerance = std::chrono::seconds(10);
/// The window the row readers read from the end of a store's transcript.
inline constexpr std::uint64_t rowWindow = 262'144;

/// A file found in a store and when it was last modified.
struct StoreFile {
    std::string path;
    TimePoint modified;

    bool operator==(const StoreFile&) const = default;
};

/// The text of a content value: a non-empty string itself; for a list of objects, the first non-empty "text"
/// of an element, or of its "output" object. Anything else, or a list with one element that is no object:
/// absent. Untrimmed.
std::optional<std::string> extractTextContent(const JSONValue* content);

/// The file's modification time (following links); absent when it cannot be read.
std::optional<TimePoint> modificationTime(const std::string& path);

/// The file of `dir` modified last among those whose name `wanted` accepts, in listing order; a later file
/// replaces the chosen one only when strictly later, so the first listed wins a tie. With `after`, a file
/// modified more than 10 s before it is passed over. Absent when the folder cannot be listed or nothing
/// qualifies.
std::optional<StoreFile> newestFile(const std::string& dir, std::optional<TimePoint> after,
                                    const std::function<bool(std::string_view)>& wanted);

/// `newestFile` among the ".jsonl" files directly in `dir`.
std::optional<StoreFile> findMostRecentJSONLFile(const std::string& dir, std::optional<TimePoint> after);

/// A record's line on a card.
struct StoreLine {
    bool isUser;
    std::string text;
};

/// The rows of the records on the whole lines of the last `rowWindow` bytes of `path`
/// (`TranscriptReads::readTranscriptTail`): `line` gives each record's line, or none, and may set the
/// model on the read it is handed. Empty when the file cannot be read.
TranscriptRows readTailRows(
    const std::string& path,
    const std::function<std::optional<StoreLine>(const JSONValue& record, TranscriptRows& read)>& line);

/// `text` parsed as a JSON object; absent for no text or anything else.
std::optional<JSONValue> parsedObject(const std::optional<std::string>& text);

/// The whole regular file (at most `wholeFileLimit` bytes) parsed as a JSON object; absent when it cannot be
/// read, is larger, or holds anything else.
std::optional<JSONValue> readWholeObject(const std::string& path);

/// The names of the folder's entries in listing order; absent when it cannot be listed.
std::optional<std::vector<std::string>> entryNames(const std::string& dir);

} // namespace vidav::StoreReads
