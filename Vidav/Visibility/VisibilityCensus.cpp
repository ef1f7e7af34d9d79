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

/// `compact` with each "/" written "\\/": a solidus only ever stands inside a string of compact JSON, so each
/// one can be escaped in place.
std::string solidusEscaped(std::string_view compact) {
    std::string escaped;
    escaped.reserve(compact.size() + 8);
    for (std::size_t from = 0; from < compact.size();) {
        const std::size_t slash = compact.find('/', from);
        const std::size_t end = slash == std::string_view::npos ? compact.size() : slash;
        escaped.append(compact, from, end - from);
        if (slash == std::string_view::npos)
            break;
        escaped += "\\/";
        from = slash + 1;
    }
    return escaped;
}

/// The document with each card's text as `cardText` gives it (escaped already): the keys of every level in
/// ascending order, as compact JSON, and each "/" escaped. The cards' texts are only copied in, so a census
/// of many cards of which few changed costs their copies, not a pass over each of their bytes.
template <typename CardText>
std::string assemble(const Inputs& census, std::string_view build, CardText&& cardText) {
    std::string compact =
        solidusEscaped("{\"build\":" + compactJSON(JSONValue(std::string(build))) + ",\"cards\":[");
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
    compact += solidusEscaped(
        "],\"schema\":" + std::to_string(schema) + ",\"view\":" + compactJSON(filters) + ",\"writtenAt\":" +
        compactJSON(JSONValue(formatISO8601(std::chrono::floor<std::chrono::seconds>(census.writtenAt)))) +
        "}");
    return compact;
}

/// One card's object as compact JSON, its keys in ascending order, each "/" escaped.
std::string cardText(const std::string& key, const SessionSnapshot& card,
                     const VisibilityPlacement& placement) {
    // The object is built in key order; sorting copies it, so it is done only when needed.
    const JSONValue object = cardObject(key, card, placement);
    return solidusEscaped(compactJSON(keysAscend(object) ? object : withSortedKeys(object)));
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
    // The kept texts are brought up to date where they stand: a card gone or without a placement now drops
    // out, a card new or moved gets its text made, every other keeps its own.
    auto kept = kept_.begin();
    std::string contents = assemble(
        census, build,
        [&](const std::string& key, const SessionSnapshot& card,
            const VisibilityPlacement& placement) -> const std::string& {
            // The cards come in key order, as the kept texts do: one step through each pairs them.
            while (kept != kept_.end() && kept->first < key)
                kept = kept_.erase(kept);
            if (kept == kept_.end() || kept->first != key)
                kept = kept_.emplace_hint(kept, key, Kept{placement, cardText(key, card, placement)});
            else if (!(kept->second.placement == placement))
                kept->second = {placement, cardText(key, card, placement)};
            const std::string& text = kept->second.text;
            ++kept;
            return text;
        });
    kept_.erase(kept, kept_.end());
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
