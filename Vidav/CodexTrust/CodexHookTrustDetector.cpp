#include "Vidav/CodexTrust/CodexHookTrustDetector.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace vidav::CodexHookTrustDetector {
namespace {

std::string trustKey(std::string_view path, std::string_view label, int group, int handler) {
    std::string key(path);
    key.append(":").append(label).append(":").append(std::to_string(group)).append(":");
    key.append(std::to_string(handler));
    return key;
}

// "<label>:<group>:<handler>": what is left of a key once its path is taken off.
std::string trustKeyTail(const CodexHookPosition& position) {
    return position.eventLabel + ":" + std::to_string(position.groupIndex) + ":" +
           std::to_string(position.handlerIndex);
}

CodexHookTrustDetection emptyDetection(const std::string& codexHome, bool appInstalled,
                                       CodexHookTrustState::Kind kind) {
    CodexHookTrustDetection detection;
    detection.codexHome = codexHome;
    detection.hooksJSONPath = codexHome + "/hooks.json";
    detection.state = CodexHookTrustState::of(kind);
    detection.appInstalled = appInstalled;
    return detection;
}

std::optional<std::string> trustStringMember(const AnyCodableLike& object, const std::string& name) {
    const AnyCodableLike* member = object.member(name);
    return member == nullptr ? std::nullopt : member->asString();
}

std::optional<bool> trustBoolMember(const AnyCodableLike& object, const std::string& name) {
    const AnyCodableLike* member = object.member(name);
    return member == nullptr ? std::nullopt : member->asBool();
}

bool isNonEmptyObject(const AnyCodableLike& value) {
    const auto* object = value.asObject();
    return object != nullptr && !object->empty();
}

std::optional<CodexListedHook> listedHook(const AnyCodableLike& entry) {
    if (!isNonEmptyObject(entry))
        return std::nullopt;
    auto key = trustStringMember(entry, "key");
    auto eventName = trustStringMember(entry, "eventName");
    auto sourcePath = trustStringMember(entry, "sourcePath");
    auto currentHash = trustStringMember(entry, "currentHash");
    auto trustStatus = trustStringMember(entry, "trustStatus");
    if (!key || key->empty() || !eventName || !sourcePath || !currentHash || !trustStatus)
        return std::nullopt;
    CodexListedHook hook;
    hook.key = std::move(*key);
    hook.eventName = std::move(*eventName);
    hook.handlerType = trustStringMember(entry, "handlerType").value_or("");
    hook.command = trustStringMember(entry, "command");
    hook.source = trustStringMember(entry, "source").value_or("");
    hook.sourcePath = std::move(*sourcePath);
    hook.enabled = trustBoolMember(entry, "enabled").value_or(true);
    hook.isManaged = trustBoolMember(entry, "isManaged").value_or(false);
    hook.currentHash = std::move(*currentHash);
    hook.trustStatus = std::move(*trustStatus);
    return hook;
}

} // namespace

std::string ourHookCommand() {
    return ConfigInstaller::bridgeHookCommand("codex", ConfigInstaller::bridgeCommand());
}

std::string resolvedPath(std::string_view path) {
    const std::filesystem::path given{std::string(path)};
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(given, error);
    if (error)
        return given.lexically_normal().string();
    return resolved.string();
}

std::optional<std::vector<CodexHookPosition>> positions(std::string_view hooksJSON,
                                                        std::string_view hooksJSONPath) {
    const auto parsed = parseJSON(hooksJSON);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    std::vector<CodexHookPosition> found;
    const JSONValue* hooks = jsonMember(*parsed, "hooks");
    if (hooks == nullptr || !hooks->is_object())
        return found;
    const std::string command = ourHookCommand();
    for (const auto& [event, groups] : hooks->items()) {
        const auto label = eventLabels().find(event);
        if (label == eventLabels().end() || !groups.is_array())
            continue;
        for (std::size_t group = 0; group < groups.size(); ++group) {
            const JSONValue* handlers = jsonMember(groups[group], "hooks");
            if (handlers == nullptr || !handlers->is_array())
                continue;
            for (std::size_t handler = 0; handler < handlers->size(); ++handler) {
                const JSONValue& entry = (*handlers)[handler];
                if (!entry.is_object())
                    continue;
                const JSONValue* type = jsonMember(entry, "type");
                if (type != nullptr && type->is_string() && type->get<std::string>() != "command")
                    continue;
                const JSONValue* text = jsonMember(entry, "command");
                if (text == nullptr || !text->is_string() || trimmed(text->get<std::string>()) != command)
                    continue;
                const auto groupIndex = static_cast<int>(group);
                const auto handlerIndex = static_cast<int>(handler);
                found.push_back({event, label->second, groupIndex, handlerIndex,
                                 trustKey(hooksJSONPath, label->second, groupIndex, handlerIndex)});
            }
        }
    }
    std::ranges::stable_sort(found, {}, &CodexHookPosition::key);
    return found;
}

CodexHookTrustDetection detect(const std::string& codexHome, const std::optional<std::string>& hooksJSON,
                               const std::optional<std::string>& configTOML, bool appInstalled) {
    using Kind = CodexHookTrustState::Kind;
    CodexHookTrustDetection detection = emptyDetection(codexHome, appInstalled, Kind::notInstalled);
    if (!hooksJSON)
        return detection;
    auto ours = positions(*hooksJSON, detection.hooksJSONPath);
    if (!ours) {
        detection.state = CodexHookTrustState::of(Kind::unknown);
        return detection;
    }
    if (ours->empty())
        return detection;
    detection.positions = std::move(*ours);

    const HookStates records = hookStates(configTOML.value_or(""));
    if (records.featureOff) {
        detection.state = CodexHookTrustState::of(Kind::featureOff);
        return detection;
    }
    // Codex may have keyed its records on either spelling of the path.
    const std::string resolved = resolvedPath(detection.hooksJSONPath);
    std::vector<const CodexHookStateEntry*> entries;
    for (const CodexHookPosition& position : detection.positions) {
        auto found = records.states.find(position.key);
        if (found == records.states.end())
            found = records.states.find(
                trustKey(resolved, position.eventLabel, position.groupIndex, position.handlerIndex));
        entries.push_back(found == records.states.end() ? nullptr : &found->second);
    }
    if (std::ranges::any_of(entries, [](const CodexHookStateEntry* entry) {
            return entry != nullptr && entry->enabled == false;
        })) {
        detection.state = CodexHookTrustState::of(Kind::turnedOffInCodex);
        return detection;
    }
    // The hash itself is Codex's business: any present hash counts as trusted.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == nullptr || !entries[i]->trustedHash || trimmed(*entries[i]->trustedHash).empty())
            detection.pendingKeys.push_back(detection.positions[i].key);
    detection.state = detection.pendingKeys.empty()
                          ? CodexHookTrustState::of(Kind::trusted)
                          : CodexHookTrustState::needsTrust(static_cast<int>(detection.pendingKeys.size()));
    return detection;
}

CodexHookTrustDetection detect(const std::string& codexHome, bool appInstalled) {
    const std::string hooksPath = codexHome + "/hooks.json";
    const auto hooks = AgentFile::read(hooksPath, kMaxTrustFileBytes);
    if (!hooks || (*hooks && !isValidUTF8(**hooks)))
        return emptyDetection(codexHome, appInstalled, CodexHookTrustState::Kind::unknown);
    std::optional<std::string> config;
    if (auto read = AgentFile::read(codexHome + "/config.toml", kMaxTrustFileBytes);
        read && *read && isValidUTF8(**read))
        config = std::move(**read);
    return detect(codexHome, *hooks, config, appInstalled);
}

std::vector<CodexListedHook> listedHooks(const AnyCodableLike& reply) {
    std::vector<CodexListedHook> listed;
    if (!isNonEmptyObject(reply))
        return listed;
    const AnyCodableLike* data = reply.member("data");
    if (data == nullptr || data->asArray() == nullptr)
        return listed;
    for (const AnyCodableLike& element : *data->asArray()) {
        if (!isNonEmptyObject(element))
            continue;
        const AnyCodableLike* hooks = element.member("hooks");
        if (hooks == nullptr || hooks->asArray() == nullptr)
            continue;
        for (const AnyCodableLike& entry : *hooks->asArray()) {
            auto hook = listedHook(entry);
            if (!hook)
                continue;
            const auto held = std::ranges::find(listed, hook->key, &CodexListedHook::key);
            if (held == listed.end())
                listed.push_back(std::move(*hook));
            else if (held->source != "user" && hook->source == "user")
                *held = std::move(*hook);
        }
    }
    return listed;
}

std::vector<CodexListedHook> ourListedHooks(const std::vector<CodexListedHook>& listed,
                                            const CodexHookTrustDetection& detection) {
    std::vector<CodexListedHook> ours;
    if (detection.positions.empty() || listed.empty())
        return ours;
    const std::string hooksPath = resolvedPath(detection.hooksJSONPath);
    std::set<std::string, std::less<>> tails;
    for (const CodexHookPosition& position : detection.positions)
        tails.insert(trustKeyTail(position));
    const std::string command = ourHookCommand();
    for (const CodexListedHook& hook : listed) {
        if (hook.source != "user" || hook.isManaged || hook.handlerType != "command" ||
            trimmed(hook.command.value_or("")) != command)
            continue;
        const auto label = eventLabelForListedEventName(hook.eventName);
        if (!label)
            continue;
        const std::string prefix = hook.sourcePath + ":";
        if (!hook.key.starts_with(prefix))
            continue;
        const std::string_view tail = std::string_view(hook.key).substr(prefix.size());
        if (!tail.starts_with(*label + ":") || !tails.contains(tail))
            continue;
        if (resolvedPath(hook.sourcePath) != hooksPath)
            continue;
        ours.push_back(hook);
    }
    return ours;
}

CodexHookTrustDetection refine(CodexHookTrustDetection detection,
                               const std::vector<CodexListedHook>& listed) {
    using Kind = CodexHookTrustState::Kind;
    const Kind kind = detection.state.kind;
    if (kind == Kind::unknown || kind == Kind::notInstalled || kind == Kind::featureOff)
        return detection;
    const std::vector<CodexListedHook> ours = ourListedHooks(listed, detection);
    if (ours.empty())
        return detection;
    detection.verifiedByCodex = true;
    detection.pendingKeys.clear();
    if (std::ranges::any_of(ours, [](const CodexListedHook& hook) { return !hook.enabled; })) {
        detection.state = CodexHookTrustState::of(Kind::turnedOffInCodex);
        return detection;
    }
    std::vector<std::string> modified;
    for (const CodexListedHook& hook : ours) {
        if (hook.trustStatus == "untrusted")
            detection.pendingKeys.push_back(hook.key);
        else if (hook.trustStatus == "modified")
            modified.push_back(hook.key);
    }
    const auto untrusted = static_cast<int>(detection.pendingKeys.size());
    const auto changed = static_cast<int>(modified.size());
    detection.pendingKeys.insert(detection.pendingKeys.end(), modified.begin(), modified.end());
    if (untrusted > 0)
        detection.state = CodexHookTrustState::needsTrust(untrusted + changed);
    else if (changed > 0)
        detection.state = CodexHookTrustState::changed(changed);
    else
        detection.state = CodexHookTrustState::of(Kind::trusted);
    return detection;
}

} // namespace vidav::CodexHookTrustDetector
