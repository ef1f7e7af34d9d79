// Claude's own agent list (its census of the sessions and background jobs it runs for one configuration
// folder): the tolerant decoder of "claude agents --json", the record of one row, the card key derived from
// it, the background-job state file and the terminal evidence of a listed process. Pure and thread-safe.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class JSONReader;

struct ClaudeAgentList {
    /// What the list reports a session doing. Stored as the case name.
    enum class Activity { working, waiting, idle, unknown };

    /// Under which identity a census session is known, on the card and in the sessions file.
    struct Identity {
        std::string profile; ///< the Claude configuration folder, normalised
        std::optional<std::string> sessionID;
        std::optional<std::string> backgroundID;
        std::optional<std::int32_t> pid;
        std::optional<TimePoint> startedAt;

        bool operator==(const Identity&) const = default;

        /// Keys equal to the field names; absent members are left out.
        JSONValue toJSON() const;
        [[nodiscard]] static JSONDecoded<Identity> fromJSON(const JSONValue& json);
        void decodeFields(JSONReader& reader);

        /// Whether `other` names the same agent: same profile, then equal session ids when both have one,
        /// else equal background ids when both have one, else this side's pid and start equal to the other's.
        bool matches(const Identity& other) const;
    };

    /// The terminal in which a listed process was found to run: enough for a jump to find the window, tab or
    /// pane of a card no hook has described. `environment` holds only `terminalWitnessKeys`.
    struct TerminalWitness {
        std::int32_t pid = 0;
        std::optional<TimePoint> processStart;
        std::string tty; ///< a device path
        std::map<std::string, std::string> environment;

        bool operator==(const TerminalWitness&) const = default;
    };

    /// The desktop chat app process that hosts a listed session.
    struct DesktopHost {
        std::int32_t pid = 0;
        TimePoint processStart{};

        bool operator==(const DesktopHost&) const = default;
    };

    /// One row of the list. `name` is cleaned; `activity` comes from the row's state word (its "state" for a
    /// background job, its "status" otherwise); `processWaiting` is "status" being "waiting".
    struct Record {
        std::optional<std::string> sessionID;    ///< "sessionId"
        std::optional<std::string> backgroundID; ///< "id", a background job's identifier
        std::optional<std::int32_t> pid;
        std::optional<std::string> cwd;
        std::optional<TimePoint> startedAt; ///< "startedAt", milliseconds since 1970 in the JSON
        std::optional<std::string> name;
        std::optional<std::string> kind; ///< "background" for background jobs
        Activity activity = Activity::unknown;
        bool processWaiting = false;

        bool operator==(const Record&) const = default;

        /// The card key of a row known only from the list: "claude-list:" and the lowercase SHA-256 of the
        /// profile, a NUL and the row's seed ("session:<id>", else "background:<id>", else
        /// "process:<pid>:<start seconds>"). Absent when the row has none of these.
        [[nodiscard]] std::optional<std::string> identity(std::string_view profile) const;
        /// What a card keeps of the row, listed for `profile`.
        Identity identifiers(std::string_view profile) const;
    };

    /// What a background job's state file ("jobs/<id>/state.json") says.
    struct BackgroundJobState {
        std::optional<std::string> tempo; ///< e.g. "blocked"
        bool awaitsFirstPrompt = false;   ///< "needs" is exactly `firstPromptNeeds`
        bool namesNoNeed = false;         ///< "needs" is absent, null or ""

        bool operator==(const BackgroundJobState&) const = default;

        /// Absent when the bytes are not a JSON object.
        [[nodiscard]] static std::optional<BackgroundJobState> decode(std::string_view bytes);
    };

    /// The decoded list: the usable rows in order, and whether none was skipped.
    struct Snapshot {
        std::vector<Record> records;
        bool isComplete = true;

        bool operator==(const Snapshot&) const = default;

        /// The snapshot with every dormant background job (see isDormant) turned idle. `jobState` is asked
        /// only for background rows that wait without their process waiting and that have an id.
        Snapshot restingDormantJobs(
            const std::function<std::optional<BackgroundJobState>(const std::string&)>& jobState) const;
    };

    /// Why the list did not decode: the text is JSON but not an array, or is not JSON at all.
    enum class DecodeError { expectedArray, notJSON };

    /// The "needs" of a background job that has not been given its first prompt.
    static constexpr std::string_view firstPromptNeeds = "send a prompt to start";

    /// The environment variables a terminal witness keeps: the bridge's captured keys, then these six.
    static const std::array<std::string_view, 23> terminalWitnessKeys;

    /// The tool's standard output as a snapshot. Fails only for text that is not JSON or not an array;
    /// single bad rows are skipped and make the snapshot incomplete.
    [[nodiscard]] static std::expected<Snapshot, DecodeError> decode(std::string_view bytes);

    /// A background job that the list calls waiting, whose process is not waiting, and whose state file says
    /// "blocked" with no need named or only its first prompt awaited: it rests rather than asks.
    static bool isDormant(const Record& record, const std::optional<BackgroundJobState>& job);

    /// Evidence of the terminal a listed process runs in; absent for a pid below 1, no usable terminal
    /// device, no environment, or an environment naming no terminal.
    [[nodiscard]] static std::optional<TerminalWitness>
    terminalWitness(std::int32_t pid, std::optional<TimePoint> processStart,
                    std::optional<std::string_view> ttyName,
                    const std::optional<std::map<std::string, std::string>>& environment);

    /// Seconds since 1970 in the shortest decimal that reads back as the same double, always with a
    /// fraction: 1700000000 is "1700000000.0". Row seeds and census row ids use it.
    static std::string secondsText(TimePoint time);

    /// How long a census name may be, in characters.
    static constexpr std::size_t maxNameCharacters = 160;

    /// A census name fit for a title: control characters as blanks, runs of white space as one blank, no
    /// blanks at the ends, then at most `maxNameCharacters` characters (a blank the cut leaves at the end
    /// stays). Absent when nothing is left.
    static std::optional<std::string> cleanName(std::optional<std::string_view> name);
};

constexpr std::array<EnumName<ClaudeAgentList::Activity>, 4> enumNames(ClaudeAgentList::Activity) {
    return {{{ClaudeAgentList::Activity::working, "working"},
             {ClaudeAgentList::Activity::waiting, "waiting"},
             {ClaudeAgentList::Activity::idle, "idle"},
             {ClaudeAgentList::Activity::unknown, "unknown"}}};
}

constexpr std::array<EnumName<ClaudeAgentList::DecodeError>, 2> enumNames(ClaudeAgentList::DecodeError) {
    return {{{ClaudeAgentList::DecodeError::expectedArray, "expectedArray"},
             {ClaudeAgentList::DecodeError::notJSON, "notJSON"}}};
}

} // namespace vidav
