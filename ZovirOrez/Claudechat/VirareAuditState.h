// What a Virare agent-mode session is doing, as its audit log tells it, and the one cleaning of the short
// labels taken from the desktop chat app (question headers, chat titles, cloud task titles).
#pragma once

#include "ZovirOrez/Session/StatusModel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vidav {

/// Where a Virare session stands.
struct VirareAuditActivity {
    /// At least one permission request is pending; `toolName` is the most recent request's tool.
    struct NeedsYou {
        PromptKind kind = PromptKind::permission;
        std::optional<std::string> toolName;
        bool operator==(const NeedsYou&) const = default;
    };
    /// The last turn ended; `interrupted` when it did not end cleanly.
    struct Idle {
        bool interrupted = false;
        bool operator==(const Idle&) const = default;
    };
    /// A turn is running.
    struct Working {
        bool operator==(const Working&) const = default;
    };
    /// At rest. Never derived from a log: only the cloud-task cards are sent to rest.
    struct Rest {
        bool operator==(const Rest&) const = default;
    };

    std::variant<NeedsYou, Idle, Working, Rest> value;

    bool operator==(const VirareAuditActivity&) const = default;

    static VirareAuditActivity needsYou(PromptKind kind, std::optional<std::string> toolName) {
        return {NeedsYou{kind, std::move(toolName)}};
    }
    static VirareAuditActivity idle(bool interrupted) { return {Idle{interrupted}}; }
    static VirareAuditActivity working() { return {Working{}}; }
    static VirareAuditActivity rest() { return {Rest{}}; }

    /// The case's payload, or null when the activity is another case.
    template <typename Payload> const Payload* as() const { return std::get_if<Payload>(&value); }
};

/// What the tail of one audit log says.
struct VirareAuditDerivedState {
    VirareAuditActivity activity;
    /// The model named by the last "init" record of the window that names one.
    std::optional<std::string> model;
    /// A usage-limit event lies in the window.
    bool sawRateLimit = false;
    /// The cleaned header of the one pending question; only with `needsYou` and exactly one request.
    std::optional<std::string> pendingQuestionHeader;

    bool operator==(const VirareAuditDerivedState&) const = default;
};

namespace VirareAuditState {

/// How much of the end of a log is read: logs grow without bound.
inline constexpr std::uint64_t tailWindowBytes = 1048576;
/// The longest cleaned label kept whole, in characters (grapheme clusters).
inline constexpr std::size_t questionHeaderMaxCharacters = 40;
/// The record types read; every other line is skipped before it is parsed.
inline constexpr std::string_view allowedTypes[] = {"system", "result", "command_lifecycle",
                                                    "rate_limit_event"};

/// The state told by the last `maxBytes` of the log at `path`. Only a regular file is read, opened without
/// blocking; a window that starts inside the file loses its cut first line. Absent when the file cannot be
/// read or tells nothing.
[[nodiscard]] std::optional<VirareAuditDerivedState> derive(const std::string& path, std::uint64_t maxBytes);

/// The state told by the lines of `tail` (LF-separated; a CR before the LF is harmless); absent when no line
/// tells it.
[[nodiscard]] std::optional<VirareAuditDerivedState> derive(std::string_view tail);

/// Whether a line may hold a record of an allowed type: somewhere in it the key "type" directly followed by
/// its colon, blanks (spaces, tabs), then one of the allowed types in quotes. A cheap look at the bytes that
/// keeps most lines away from the JSON parser; only the parse decides what the record is.
[[nodiscard]] bool carriesAllowedType(std::string_view line);

/// A label fit to show: control and format characters (Cc, Cf: line breaks, tabs, zero-width joiners, the
/// bidirectional embeddings, overrides and isolates) dropped, every run of white space one space, no white
/// space at either end, and at most 40 characters, a longer label cut to 40 and "…". Absent when nothing
/// is left, or when the characters cannot be counted.
[[nodiscard]] std::optional<std::string> sanitizedQuestionHeader(std::string_view text);

} // namespace VirareAuditState

} // namespace vidav
