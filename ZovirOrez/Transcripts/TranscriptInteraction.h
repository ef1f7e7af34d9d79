// When a person last interacted with a session, read backwards from the end of its JSON Lines transcript.
#pragma once

#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace vidav::TranscriptInteraction {

/// The newest real interaction: a prompt a person typed or a reply the agent produced for it.
struct Found {
    TimePoint at;
    bool operator==(const Found&) const = default;
};
/// Before any real interaction, the walk met a record older than the horizon; `at` is that record's time.
struct OlderThan {
    TimePoint at;
    bool operator==(const OlderThan&) const = default;
};
/// Neither: nothing in the tail tells.
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
using Newest = std::variant<Found, OlderThan, Unknown>;

/// The first window of a transcript's end that the file reader looks at, and the largest it grows to.
inline constexpr std::uint64_t firstTailWindowBytes = 262'144;
inline constexpr std::uint64_t maxTailWindowBytes = 4'194'304;

/// Walks `tail` (whole lines) from the newest line back and stops at the first answer. Only user and
/// assistant records are parsed; other lines count only for their timestamps against `horizon`.
Newest newestRealInteraction(std::string_view tail, std::optional<TimePoint> horizon);

/// Whether one parsed record is a real interaction: a typed prompt (not a tool result, a note the agent
/// injected, a meta or compaction record) or an agent turn with a real model and content, off any side
/// chain.
bool qualifies(const JSONValue& record);

/// Told each window of a file's end as it is read, before it is searched.
using TailWindowObserver = std::function<void(std::string_view window)>;

/// newestRealInteraction over the end of the file at `path`: the last 256 KiB cut at a line boundary, doubled
/// while the answer is unknown, up to 4 MiB or the whole file. Only a regular file is read, opened without
/// blocking (a FIFO named in a payload cannot stall the caller); anything unreadable is unknown.
Newest newestRealInteractionInFile(const char* path, std::optional<TimePoint> horizon,
                                   const TailWindowObserver& onWindow = {});

// Steps of the walk.

/// The non-empty pieces between line feeds, in order; carriage returns stay.
std::vector<std::string_view> lines(std::string_view bytes);
/// The position just after the first occurrence of `pattern` in `line`, or none.
std::optional<std::size_t> range(std::string_view pattern, std::string_view line);
/// The prompt text of a user message's content, or none for tool results and blank content.
std::optional<std::string> humanText(const JSONValue& content);
bool isHumanPrompt(const JSONValue& record);
bool hasContent(const JSONValue& content);
bool isAgentTurn(const JSONValue& record);

} // namespace vidav::TranscriptInteraction
