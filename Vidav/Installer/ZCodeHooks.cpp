#include "Vidav/Installer/ZCodeHooks.h"

#include "Vidav/Installer/AgentFileRemoval.h"
#include "Vidav/Installer/ClaudeHooks.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/JSONMinimalEditor.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vidav::ConfigInstaller {
namespace {

namespace fs = std::filesystem;

/// ZCode applies its own default time-out below a minute; only longer ones are written.
constexpr long long kShortestWrittenTimeout = 61;

bool hasNoText(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

JSONValue ourZcodeGroup(long long timeout) {
    JSONValue handler = JSONValue::object();
    handler["type"] = "command";
    handler["command"] = zcodeInjectedCommand();
    if (timeout >= kShortestWrittenTimeout)
        handler["timeout"] = timeout;
    JSONValue group = JSONValue::object();
    group["hooks"] = JSONValue::array({handler});
    return group;
}

/// The table's ZCode events that ZCode takes.
std::vector<AgentHookEvent> zcodeHookEvents() {
    std::vector<AgentHookEvent> events;
    for (const CLIConfig& row : builtInCLIs())
        if (row.format == HookFormat::zcode)
            for (const AgentHookEvent& event : row.events)
                if (std::ranges::find(zcodeAllowedEvents, event.first) != zcodeAllowedEvents.end())
                    events.push_back(event);
    return events;
}

} // namespace

std::string zcodeInjectedCommand() {
    return bridgeHookCommand("zcode", bridgeCommand());
}

std::optional<std::string> zcodeHookShapeRefusal(const JSONValue& root) {
    return hookShapeRefusal(root, {"hooks", "events"}, zcodeHookEvents());
}

std::optional<std::string> mergeZcodeHooks(std::string_view given) {
    const std::string text = hasNoText(given) ? std::string("{}\n") : std::string(given);
    const auto root = parseJSONText(text);
    // A "hooks", its "events" or an event of another shape is the user's; replacing it would lose it.
    if (!root || zcodeHookShapeRefusal(*root))
        return std::nullopt;
    const JSONValue* member = jsonMember(*root, "hooks");
    JSONValue hooks = member ? *member : JSONValue::object();
    const JSONValue* eventsMember = jsonMember(hooks, "events");
    JSONValue events = removeManagedHookEntries(eventsMember ? *eventsMember : JSONValue::object());
    for (const auto& [event, timeout] : zcodeHookEvents()) {
        const JSONValue* existing = jsonMember(events, event);
        JSONValue groups = existing ? *existing : JSONValue::array();
        groups.push_back(ourZcodeGroup(timeout));
        events[event] = std::move(groups);
    }
    if (!hooks.contains("enabled"))
        hooks["enabled"] = true;
    hooks["events"] = std::move(events);
    return JSONMinimalEditor::setTopLevelValue(text, "hooks", hooks);
}

std::string removeManagedZcodeHooks(std::string_view text) {
    const auto root = parseJSONText(text);
    const JSONValue* member = root ? jsonMember(*root, "hooks") : nullptr;
    if (!member || !member->is_object())
        return std::string(text);
    JSONValue hooks = *member;
    const JSONValue* eventsMember = jsonMember(hooks, "events");
    JSONValue events = eventsMember && eventsMember->is_object() ? *eventsMember : JSONValue::object();
    bool dropped = false;
    JSONValue kept = JSONValue::object();
    for (auto it = events.begin(); it != events.end(); ++it) {
        if (!isArrayOfObjects(it.value())) {
            kept[it.key()] = it.value();
            continue;
        }
        JSONValue groups = JSONValue::array();
        for (const JSONValue& group : it.value()) {
            if (containsOurHook(group))
                dropped = true;
            else
                groups.push_back(group);
        }
        if (!groups.empty())
            kept[it.key()] = std::move(groups);
    }
    if (!dropped)
        return std::string(text);
    hooks["events"] = kept;
    const bool onlyOurs = kept.empty() && std::ranges::all_of(hooks.items(), [](const auto& item) {
                              return item.key() == "enabled" || item.key() == "events";
                          });
    const auto edited = onlyOurs ? JSONMinimalEditor::deleteTopLevelKey(text, "hooks")
                                 : JSONMinimalEditor::setTopLevelValue(text, "hooks", hooks);
    return edited.value_or(std::string(text));
}

bool installZcodeHooks() {
    std::error_code ignored;
    if (!fs::is_directory(homeDir() + "/.zcode", ignored))
        return true;
    const fs::path path = zcodeConfigPath();
    fs::create_directories(path.parent_path(), ignored);
    bool refused = false;
    const auto written = AgentFile::update(
        path,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            refused = true;
            if (current && !isValidUTF8(*current))
                return std::nullopt;
            // An empty file is a new one; one holding only blanks is not JSON.
            if (current && !current->empty() && !parseJSONText(*current))
                return std::nullopt;
            auto merged = mergeZcodeHooks(current.value_or(""));
            if (merged)
                refused = false;
            return merged;
        },
        0644);
    return written.has_value() && !refused;
}

bool isZcodeHooksInstalled() {
    const auto contents = AgentFile::read(zcodeConfigPath());
    if (!contents || !*contents || !isValidUTF8(**contents))
        return false;
    return removeManagedZcodeHooks(**contents) != **contents;
}

std::optional<UninstallFailure> uninstallZcodeHooks() {
    return removeFromAgentFile(agentDisplayName("zcode"), zcodeConfigPath(), removeManagedZcodeHooks,
                               [](std::string_view text) { return mentionsOurBridge(text, "zcode"); });
}

} // namespace vidav::ConfigInstaller
