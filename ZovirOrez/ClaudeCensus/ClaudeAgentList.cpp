#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"

#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Bridge/TTYCapturePolicy.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Support/Digest.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vidav {

namespace {

constexpr std::string_view agentListKeyPrefix = "claude-list:";

// The list's value test: a non-empty string with no blank at either end and no control character. A padded
// value is dropped rather than trimmed, since a trimmed id would name another session.
std::optional<std::string> listToken(const JSONValue& row, std::string_view key) {
    const JSONValue* value = jsonMember(row, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (!ClaudeChildLink::isToken(text))
        return std::nullopt;
    return text;
}

// A JSON number that is not a boolean, as a double.
std::optional<double> listNumber(const JSONValue& row, std::string_view key) {
    const JSONValue* value = jsonMember(row, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

ClaudeAgentList::Activity activityOf(const std::optional<std::string>& word, bool background) {
    using Activity = ClaudeAgentList::Activity;
    if (!word)
        return Activity::unknown;
    if (*word == "busy" && !background)
        return Activity::working;
    if (*word == "working" && background)
        return Activity::working;
    if (*word == "waiting" || *word == "blocked")
        return Activity::waiting;
    if (*word == "idle" || *word == "done" || *word == "failed" || *word == "stopped")
        return Activity::idle;
    return Activity::unknown;
}

ClaudeAgentList::Record decodeRow(const JSONValue& row) {
    ClaudeAgentList::Record record;
    if (const auto pid = listNumber(row, "pid");
        pid && *pid > 0 && *pid <= 2147483647.0 && *pid == std::nearbyint(*pid))
        record.pid = static_cast<std::int32_t>(*pid);
    if (const auto started = listNumber(row, "startedAt"); started && std::isfinite(*started) && *started > 0)
        record.startedAt = ClaudeChildLink::timeFromMilliseconds(*started);
    record.kind = listToken(row, "kind");
    const bool background = record.kind == "background";
    record.activity = activityOf(listToken(row, background ? "state" : "status"), background);
    record.sessionID = listToken(row, "sessionId");
    record.backgroundID = listToken(row, "id");
    record.cwd = listToken(row, "cwd");
    if (const JSONValue* name = jsonMember(row, "name"); name != nullptr && name->is_string())
        record.name = ClaudeAgentList::cleanName(name->get_ref<const std::string&>());
    record.processWaiting = listToken(row, "status") == "waiting";
    return record;
}

constexpr std::array<std::string_view, 12> terminalIdentityKeys{
    "TERM_PROGRAM",    "__CFBundleIdentifier",  "HERDR_PANE_ID",    "TMUX_PANE",
    "ZELLIJ_PANE_ID",  "WEZTERM_PANE",          "KITTY_WINDOW_ID",  "ITERM_SESSION_ID",
    "CMUX_SURFACE_ID", "SUPERSET_WORKSPACE_ID", "SUPERSET_PANE_ID", "SUPERSET_TERMINAL_ID"};

constexpr std::array<std::string_view, 23> makeTerminalWitnessKeys() {
    std::array<std::string_view, 23> keys{};
    std::size_t index = 0;
    for (const auto key : CapturedEnvironment::keys)
        keys[index++] = key;
    for (const std::string_view key : {"CMUX_SURFACE_ID", "CMUX_WORKSPACE_ID", "ZELLIJ_SESSION_NAME",
                                       "SUPERSET_WORKSPACE_ID", "SUPERSET_PANE_ID", "SUPERSET_TERMINAL_ID"})
        keys[index++] = key;
    return keys;
}

} // namespace

const std::array<std::string_view, 23> ClaudeAgentList::terminalWitnessKeys = makeTerminalWitnessKeys();

std::string ClaudeAgentList::secondsText(TimePoint time) {
    // Whole seconds and the rest apart, so a start kept exactly in milliseconds writes as the double that
    // milliseconds / 1000 gives.
    const auto since = time.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const double seconds =
        static_cast<double>(whole.count()) + std::chrono::duration<double>(since - whole).count();
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::optional<std::string> ClaudeAgentList::Record::identity(std::string_view profile) const {
    std::string seed;
    if (sessionID)
        seed = "session:" + *sessionID;
    else if (backgroundID)
        seed = "background:" + *backgroundID;
    else if (pid && startedAt)
        seed = "process:" + std::to_string(*pid) + ":" + secondsText(*startedAt);
    else
        return std::nullopt;
    std::string material(profile);
    material.push_back('\0');
    material += seed;
    const SHA256Digest digest = sha256(material);
    return std::string(agentListKeyPrefix) + lowercaseHex(digest);
}

ClaudeAgentList::Identity ClaudeAgentList::Record::identifiers(std::string_view profile) const {
    return Identity{std::string(profile), sessionID, backgroundID, pid, startedAt};
}

bool ClaudeAgentList::Identity::matches(const Identity& other) const {
    if (profile != other.profile)
        return false;
    if (sessionID && other.sessionID)
        return *sessionID == *other.sessionID;
    if (backgroundID && other.backgroundID)
        return *backgroundID == *other.backgroundID;
    return pid && startedAt && other.pid == pid && other.startedAt == startedAt;
}

std::expected<ClaudeAgentList::Snapshot, ClaudeAgentList::DecodeError>
ClaudeAgentList::decode(std::string_view bytes) {
    auto parsed = parseJSON(bytes);
    if (!parsed)
        return std::unexpected(DecodeError::notJSON);
    if (!parsed->is_array())
        return std::unexpected(DecodeError::expectedArray);
    Snapshot snapshot;
    for (const JSONValue& row : *parsed) {
        if (!row.is_object()) {
            snapshot.isComplete = false;
            continue;
        }
        Record record = decodeRow(row);
        if (!record.identity("")) {
            snapshot.isComplete = false;
            continue;
        }
        snapshot.records.push_back(std::move(record));
    }
    return snapshot;
}

std::optional<ClaudeAgentList::BackgroundJobState>
ClaudeAgentList::BackgroundJobState::decode(std::string_view bytes) {
    auto parsed = parseJSON(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    BackgroundJobState state;
    state.tempo = listToken(*parsed, "tempo");
    const JSONValue* needs = jsonMember(*parsed, "needs");
    state.awaitsFirstPrompt =
        needs != nullptr && needs->is_string() && needs->get_ref<const std::string&>() == firstPromptNeeds;
    state.namesNoNeed = needs == nullptr || needs->is_null() ||
                        (needs->is_string() && needs->get_ref<const std::string&>().empty());
    return state;
}

bool ClaudeAgentList::isDormant(const Record& record, const std::optional<BackgroundJobState>& job) {
    return record.kind == "background" && record.activity == Activity::waiting && !record.processWaiting &&
           job && job->tempo == "blocked" && (job->awaitsFirstPrompt || job->namesNoNeed);
}

ClaudeAgentList::Snapshot ClaudeAgentList::Snapshot::restingDormantJobs(
    const std::function<std::optional<BackgroundJobState>(const std::string&)>& jobState) const {
    Snapshot rested = *this;
    for (Record& record : rested.records) {
        if (record.kind != "background" || record.activity != Activity::waiting || record.processWaiting ||
            !record.backgroundID)
            continue;
        if (isDormant(record, jobState(*record.backgroundID)))
            record.activity = Activity::idle;
    }
    return rested;
}

std::optional<ClaudeAgentList::TerminalWitness>
ClaudeAgentList::terminalWitness(std::int32_t pid, std::optional<TimePoint> processStart,
                                 std::optional<std::string_view> ttyName,
                                 const std::optional<std::map<std::string, std::string>>& environment) {
    if (pid < 1)
        return std::nullopt;
    auto tty = TTYCapturePolicy::normalizedTTYPath(ttyName);
    if (!tty || !environment)
        return std::nullopt;
    std::map<std::string, std::string> kept;
    for (const auto key : terminalWitnessKeys) {
        const auto found = environment->find(std::string(key));
        if (found != environment->end() && !found->second.empty())
            kept.emplace(found->first, found->second);
    }
    const bool namesTerminal =
        std::any_of(terminalIdentityKeys.begin(), terminalIdentityKeys.end(),
                    [&](std::string_view key) { return kept.contains(std::string(key)); });
    if (!namesTerminal)
        return std::nullopt;
    return TerminalWitness{pid, processStart, std::move(*tty), std::move(kept)};
}

std::optional<std::string> ClaudeAgentList::cleanName(std::optional<std::string_view> name) {
    if (!name)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name->data());
    const int32_t length = static_cast<int32_t>(name->size());
    std::string cleaned;
    bool blankPending = false;
    for (int32_t offset = 0; offset < length;) {
        const int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && (u_charType(c) == U_CONTROL_CHAR || u_isUWhiteSpace(c))) {
            blankPending = !cleaned.empty();
            continue;
        }
        if (blankPending)
            cleaned += ' ';
        blankPending = false;
        cleaned.append(
            name->substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    auto cut = prefixCharacters(cleaned, maxNameCharacters);
    if (!cut || cut->empty())
        return std::nullopt;
    return cut;
}

JSONValue ClaudeAgentList::Identity::toJSON() const {
    JSONValue json = JSONValue::object();
    json["profile"] = profile;
    if (sessionID)
        json["sessionID"] = *sessionID;
    if (backgroundID)
        json["backgroundID"] = *backgroundID;
    if (pid)
        json["pid"] = *pid;
    if (startedAt)
        json["startedAt"] = encodeDate(*startedAt);
    return json;
}

void ClaudeAgentList::Identity::decodeFields(JSONReader& reader) {
    reader.required("profile", profile);
    reader.optional("sessionID", sessionID);
    reader.optional("backgroundID", backgroundID);
    reader.optional("pid", pid);
    reader.optional("startedAt", startedAt);
}

JSONDecoded<ClaudeAgentList::Identity> ClaudeAgentList::Identity::fromJSON(const JSONValue& json) {
    return decodeJSON<Identity>(json);
}

} // namespace vidav
