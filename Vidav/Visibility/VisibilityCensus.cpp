#include "Vidav/Visibility/VisibilityCensus.h"

#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/JSONCoding.h"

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

/// `value` with the keys of every object in ascending order.
JSONValue sortedKeys(const JSONValue& value) {
    if (value.is_array()) {
        JSONValue array = JSONValue::array();
        for (const auto& element : value)
            array.push_back(sortedKeys(element));
        return array;
    }
    if (!value.is_object())
        return value;
    std::map<std::string, const JSONValue*> byKey;
    for (const auto& [key, member] : value.items())
        byKey.emplace(key, &member);
    JSONValue object = JSONValue::object();
    for (const auto& [key, member] : byKey)
        object[key] = sortedKeys(*member);
    return object;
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

std::string encode(const Inputs& census, std::string_view build) {
    JSONValue cards = JSONValue::array();
    for (const auto& [key, card] : census.cards) // the map is in ascending key order
        if (const auto placement = census.placements.find(key); placement != census.placements.end())
            cards.push_back(cardObject(key, card, placement->second));
    const ViewFilters& view = census.view;
    JSONValue document{
        {"build", std::string(build)},
        {"cards", std::move(cards)},
        {"schema", schema},
        {"view",
         {{"focusLens", view.focusLens},
          {"hideDone", view.hideDone},
          {"hideIdle", view.hideIdle},
          {"hidePending", view.hidePending},
          {"hideWorking", view.hideWorking}}},
        {"writtenAt", formatISO8601(std::chrono::floor<std::chrono::seconds>(census.writtenAt))},
    };
    // A solidus only ever stands inside a string of compact JSON, so each one can be escaped in place.
    // The objects are built in key order; sorting copies the whole document, so it is done only when needed.
    const std::string compact = compactJSON(keysAscend(document) ? document : sortedKeys(document));
    std::string escaped;
    escaped.reserve(compact.size() + compact.size() / 16);
    for (const char character : compact) {
        if (character == '/')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

void write(const std::filesystem::path& folder, std::string_view contents) {
    std::error_code ignored;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), ignored);
    (void)::mkdir(folder.c_str(), SessionPersistence::folderMode);
    (void)writeFileAtomically(folder / fileName, contents);
}

} // namespace vidav::VisibilityCensus
