#include "Vidav/Visibility/VisibilityCensus.h"

#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONSortedKeys.h"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>

namespace vidav::VisibilityCensus {

namespace {

std::string_view censusBucket(AgentActivity status) {
    switch (status) {
    case AgentActivity::working:
    case AgentActivity::workingBackground:
        return "working";
    case AgentActivity::needsInput:
        return "needsYou";
    case AgentActivity::finishedFlare:
    case AgentActivity::idle:
        break;
    }
    return "idle";
}

/// Whether the keys of every object in `value` are already in ascending order.
bool keysAscend(const JSONValue& value) {
    if (value.is_array())
        return std::ranges::all_of(value, [](const JSONValue& element) { return keysAscend(element); });
    if (!value.is_object())
        return true;
    const std::string* previous = nullptr;
    for (const auto& [key, member] : value.items()) {
        if ((previous != nullptr && !(*previous < key)) || !keysAscend(member))
            return false;
        previous = &key;
    }
    return true;
}

} // namespace

ViewFilters ViewFilters::read(const SettingsBackend& settings) {
    const auto flag = [&](const char* key) { return settings.boolean(key).value_or(false); };
    return {flag("panelFocusLens"), flag("panelHideDone"), flag("panelHideIdle"), flag("panelHidePending"),
            flag("panelHideWorking")};
}

JSONValue cardObject(const std::string& key, const SessionSnapshot& card,
                     const VisibilityPlacement& placement) {
    JSONValue object = JSONValue::object();
    object["bucket"] = std::string(censusBucket(card.status));
    if (const auto pane = card.capturedEnvironment.find("HERDR_PANE_ID");
        pane != card.capturedEnvironment.end() && !pane->second.empty())
        object["capturedPane"] = pane->second;
    if (card.cwd && !card.cwd->empty())
        object["cwdLeaf"] = ProjectFolders::isUnhelpfulHookCwd(*card.cwd)
                                ? std::string("~")
                                : ProjectFolders::lastPathComponent(*card.cwd);
    if (card.source == "codex" && card.codexDaemonHosted)
        object["daemonHosted"] = *card.codexDaemonHosted;
    if (card.entrypoint)
        object["entrypoint"] = *card.entrypoint;
    if (placement.groupId)
        object["groupId"] = *placement.groupId;
    if (placement.groupKind)
        object["groupKind"] = std::string(rawValue(*placement.groupKind));
    if (placement.hiddenReason)
        object["hiddenReason"] = *placement.hiddenReason;
    object["key"] = key;
    if (placement.pane)
        object["pane"] = *placement.pane;
    if (card.cliPid)
        object["pid"] = *card.cliPid;
    else if (card.claudeAgentListIdentity && card.claudeAgentListIdentity->pid)
        object["pid"] = *card.claudeAgentListIdentity->pid;
    object["placement"] = std::string(rawValue(placement.kind));
    if (card.providerSessionId && *card.providerSessionId != key)
        object["providerSessionId"] = *card.providerSessionId;
    if (!card.subagents.empty()) {
        JSONValue rows = JSONValue::array();
        for (const auto& [id, subagent] : card.subagents) // the map is in ascending id order
            rows.push_back(id);
        object["rows"] = std::move(rows);
    }
    if (placement.seat)
        object["seat"] = std::string(rawValue(*placement.seat));
    object["source"] = card.source;
    object["tombstone"] = card.isTombstone || card.exitSealed;
    return object;
}

namespace {

/// The document with each card's text as `cardText` gives it: the keys of every level in ascending order, as
/// compact JSON, and each "/" escaped.
template <typename CardText>
std::string assemble(const Inputs& census, std::string_view build, CardText&& cardText) {
    std::string compact = "{\"build\":" + compactJSON(JSONValue(std::string(build))) + ",\"cards\":[";
    bool first = true;
    for (const auto& [key, card] : census.cards) { // the map is in ascending key order
        const auto placement = census.placements.find(key);
        if (placement == census.placements.end())
            continue;
        if (!first)
            compact += ',';
        compact += cardText(key, card, placement->second);
        first = false;
    }
    const ViewFilters& view = census.view;
    const JSONValue filters{{"focusLens", view.focusLens},
                            {"hideDone", view.hideDone},
                            {"hideIdle", view.hideIdle},
                            {"hidePending", view.hidePending},
                            {"hideWorking", view.hideWorking}};
    compact +=
        "],\"schema\":" + std::to_string(schema) + ",\"view\":" + compactJSON(filters) + ",\"writtenAt\":" +
        compactJSON(JSONValue(formatISO8601(std::chrono::floor<std::chrono::seconds>(census.writtenAt)))) +
        "}";
    // A solidus only ever stands inside a string of compact JSON, so each one can be escaped in place.
    std::string escaped;
    escaped.reserve(compact.size() + compact.size() / 16);
    for (const char character : compact) {
        if (character == '/')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

/// One card's object as compact JSON, its keys in ascending order.
std::string cardText(const std::string& key, const SessionSnapshot& card,
                     const VisibilityPlacement& placement) {
    // The object is built in key order; sorting copies it, so it is done only when needed.
    const JSONValue object = cardObject(key, card, placement);
    return compactJSON(keysAscend(object) ? object : withSortedKeys(object));
}

} // namespace

std::string encode(const Inputs& census, std::string_view build) {
    return assemble(census, build, cardText);
}

std::string Records::encode(const Inputs& census, std::string_view build) {
    if (!census.changedCards || census.changedCards->all())
        kept_.clear();
    else
        for (const std::string& key : census.changedCards->keys())
            kept_.erase(key);
    std::map<std::string, Kept> next;
    auto kept = kept_.begin();
    std::string contents =
        assemble(census, build,
                 [&](const std::string& key, const SessionSnapshot& card,
                     const VisibilityPlacement& placement) -> const std::string& {
                     // The cards come in key order, as the kept texts do: one step through each pairs them.
                     while (kept != kept_.end() && kept->first < key)
                         ++kept;
                     Kept entry;
                     if (kept != kept_.end() && kept->first == key && kept->second.placement == placement)
                         entry = std::move(kept->second);
                     else
                         entry = {placement, cardText(key, card, placement)};
                     return next.emplace_hint(next.end(), key, std::move(entry))->second.text;
                 });
    kept_ = std::move(next);
    return contents;
}

void write(const std::filesystem::path& folder, std::string_view contents) {
    std::error_code ignored;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), ignored);
    (void)::mkdir(folder.c_str(), SessionPersistence::folderMode);
    (void)writeFileAtomically(folder / fileName, contents);
}

} // namespace vidav::VisibilityCensus
