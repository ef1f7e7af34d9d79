#include "ZovirOrez/Agents/AgentSources.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {
namespace {

/// The stored user-defined agents as a list of objects; absent when there are none or they cannot be read
/// (not JSON, or not an array of objects).
std::optional<JSONValue> customDefinitions() {
    const std::optional<std::string> bytes = customCLIConfigsProvider()();
    if (!bytes)
        return std::nullopt;
    auto parsed = parseJSON(*bytes);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    for (const JSONValue& element : *parsed)
        if (!element.is_object())
            return std::nullopt;
    return std::move(*parsed);
}

/// The string under `key`, or absent when missing or of another type.
std::optional<std::string_view> stringValue(const JSONValue& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

} // namespace

std::optional<std::string> AgentSources::normalizedSupportedSource(std::optional<std::string_view> name) {
    if (!name)
        return std::nullopt;
    std::string candidate = lowercased(trimmed(*name));
    if (candidate.empty())
        return std::nullopt;
    // Aliases come first, so a user-defined agent named like an alias ("agy") is read as the alias's source.
    if (const auto aliased = lookup(sourceAliases, candidate))
        candidate = *aliased;
    // Built-ins are tested before the user-defined agents only to spare parsing their definitions; the
    // result is the same as testing the union.
    if (contains(supportedSources, candidate) || loadCustomSources().contains(candidate))
        return candidate;
    for (const auto& [prefix, source] : sourcePrefixFamilies)
        if (candidate.starts_with(prefix))
            return std::string(source);
    return std::nullopt;
}

std::set<std::string> AgentSources::loadCustomSources() {
    std::set<std::string> sources;
    const auto definitions = customDefinitions();
    if (!definitions)
        return sources;
    for (const JSONValue& definition : *definitions)
        if (const auto source = stringValue(definition, "source")) {
            std::string normalized = lowercased(trimmed(*source));
            if (!normalized.empty())
                sources.insert(std::move(normalized));
        }
    return sources;
}

std::map<std::string, std::string> AgentSources::loadCustomSourceNames() {
    std::map<std::string, std::string> names;
    const auto definitions = customDefinitions();
    if (!definitions)
        return names;
    for (const JSONValue& definition : *definitions) {
        const auto source = stringValue(definition, "source");
        if (!source)
            continue;
        std::string normalized = lowercased(trimmed(*source));
        if (normalized.empty())
            continue;
        const auto name = stringValue(definition, "name");
        if (!name)
            continue;
        if (auto displayName = trimmedNonEmpty(*name))
            names.insert_or_assign(std::move(normalized), std::move(*displayName));
    }
    return names;
}

bool AgentSources::isMachineWokenTurn(std::optional<std::string_view> prompt,
                                      std::optional<std::string_view> agentId) {
    if (agentId)
        return true;
    if (!prompt)
        return false;
    return trimmed(*prompt).starts_with("<task-notification>");
}

} // namespace vidav
