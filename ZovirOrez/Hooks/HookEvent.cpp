#include "ZovirOrez/Hooks/HookEvent.h"

#include "ZovirOrez/Hooks/HookEventName.h"
#include "ZovirOrez/Support/Text.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace vidav {
namespace {

using Keys = std::initializer_list<std::string_view>;

const std::string* textMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// The four look-up helpers: the first key, in order, that holds a usable value wins.

std::optional<std::string> firstString(const JSONValue& object, Keys keys) {
    for (std::string_view key : keys)
        if (const std::string* text = textMember(object, key))
            if (auto result = trimmedNonEmpty(*text))
                return result;
    return std::nullopt;
}

std::optional<std::string> firstString(const JSONValue& object, Keys containerKeys, Keys keys) {
    for (std::string_view container : containerKeys) {
        const JSONValue* nested = jsonMember(object, container);
        if (nested && nested->is_object())
            if (auto result = firstString(*nested, keys))
                return result;
    }
    return std::nullopt;
}

const JSONValue* firstDictionary(const JSONValue& object, Keys keys) {
    for (std::string_view key : keys) {
        const JSONValue* value = jsonMember(object, key);
        if (value && value->is_object())
            return value;
    }
    return nullptr;
}

const JSONValue* firstDictionary(const JSONValue& object, Keys containerKeys, Keys keys) {
    for (std::string_view container : containerKeys) {
        const JSONValue* nested = jsonMember(object, container);
        if (nested && nested->is_object())
            if (const JSONValue* result = firstDictionary(*nested, keys))
                return result;
    }
    return nullptr;
}

/// The value of `first` when the object holds that key at all, else the value of `second`: the first present
/// key decides, whatever its type.
const JSONValue* eitherKey(const JSONValue& object, std::string_view first, std::string_view second) {
    if (const JSONValue* value = jsonMember(object, first))
        return value;
    return jsonMember(object, second);
}

const std::string* asText(const JSONValue* value) {
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

/// The last component of a path; trailing separators are ignored and the root stays "/".
std::string fileName(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return path.empty() ? std::string() : std::string("/");
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(path.substr(start, end - start));
}

/// A JSON number with an integral value (10 and 10.0 alike), as the text of that integer.
std::optional<std::string> integralText(const JSONValue* value) {
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_unsigned())
        return std::to_string(value->get<unsigned long long>());
    if (value->is_number_integer())
        return std::to_string(value->get<long long>());
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) >= static_cast<double>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    return std::to_string(static_cast<long long>(number));
}

bool isSchemeCharacter(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

/// The host of a URL with an authority ("scheme://[userinfo@]host[:port]/..."); absent for anything else.
std::optional<std::string> urlHost(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeCharacter(text[i], i == 0))
            return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty())
        return std::nullopt;
    for (char c : host)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\')
            return std::nullopt;
    return std::string(host);
}

/// Used when no rule for the tool finds anything: what the payload itself says about the event.
std::optional<std::string> payloadDescription(const JSONValue& raw) {
    const Keys kTextKeys = {"message", "text", "summary", "status", "detail", "content"};
    if (auto text = firstString(raw, kTextKeys))
        return text;
    if (auto text = firstString(raw, {"payload", "data"}, kTextKeys))
        return text;
    if (const std::string* agentType = textMember(raw, "agent_type"))
        return *agentType;
    if (const std::string* prompt = textMember(raw, "prompt"))
        return prefixCharacters(*prompt, 40);
    return std::nullopt;
}

bool isOneOf(std::string_view name, Keys names) {
    for (std::string_view candidate : names)
        if (candidate == name)
            return true;
    return false;
}

/// A shell call: its description and its command, both when they say different things. Commands are never
/// cut.
std::optional<std::string> commandDescription(const JSONValue& input) {
    auto description = HookEvent::normalizedMultilineString(jsonMember(input, "description"));
    auto command = HookEvent::normalizedMultilineString(eitherKey(input, "CommandLine", "command"));
    if (!description)
        return command;
    if (!command || *command == *description || description->find(*command) != std::string::npos)
        return description;
    return *description + "\nCommand:\n" + *command;
}

/// The description the tool's own rule gives, or absent when the rule finds nothing usable.
std::optional<std::string> ruleDescription(const std::optional<std::string>& toolName,
                                           const JSONValue& input) {
    const std::string_view name = toolName ? std::string_view(*toolName) : std::string_view();
    if (toolName) {
        if (isOneOf(name, {"Bash", "execute_command", "run_command"}))
            return commandDescription(input);
        if (isOneOf(name, {"Read", "read_file", "view_file"})) {
            const std::string* path = asText(eitherKey(input, "AbsolutePath", "file_path"));
            if (!path)
                return std::nullopt;
            std::string result = fileName(*path);
            auto start = integralText(jsonMember(input, "StartLine"));
            auto end = integralText(jsonMember(input, "EndLine"));
            if (start && end)
                result += ":" + *start + "-" + *end;
            else if (auto offset = integralText(jsonMember(input, "offset")))
                result += ":" + *offset;
            return result;
        }
        if (isOneOf(name, {"Edit", "apply_diff", "replace_file_content", "multi_replace_file_content",
                           "Write", "write_to_file"})) {
            const std::string* path = asText(eitherKey(input, "TargetFile", "file_path"));
            return path ? std::optional(fileName(*path)) : std::nullopt;
        }
        if (isOneOf(name, {"Grep", "search_files", "grep_search"})) {
            const std::string* pattern = asText(eitherKey(input, "Query", "pattern"));
            if (!pattern)
                return std::nullopt;
            std::string result = *pattern;
            if (const std::string* path = asText(eitherKey(input, "SearchPath", "path")))
                result += " in " + fileName(*path);
            return result;
        }
        if (name == "Glob") {
            const std::string* pattern = textMember(input, "pattern");
            return pattern ? std::optional(*pattern) : std::nullopt;
        }
        if (name == "WebSearch") {
            const std::string* query = textMember(input, "query");
            return query ? std::optional(*query) : std::nullopt;
        }
        if (name == "WebFetch") {
            const std::string* url = textMember(input, "url");
            if (!url)
                return std::nullopt;
            if (auto host = urlHost(*url))
                return host;
            return prefixCharacters(*url, 40);
        }
        if (isOneOf(name, {"Task", "Agent"})) {
            const std::string* description = textMember(input, "description");
            if (description && !description->empty())
                return *description;
            const std::string* prompt = textMember(input, "prompt");
            return prompt ? prefixCharacters(*prompt, 40) : std::nullopt;
        }
        if (name == "TodoWrite")
            return "Updating tasks";
    }
    if (const std::string* path = textMember(input, "file_path"))
        return fileName(*path);
    if (const std::string* pattern = textMember(input, "pattern"))
        return *pattern;
    if (const std::string* command = textMember(input, "command"))
        return prefixCharacters(*command, 60);
    if (const std::string* prompt = textMember(input, "prompt"))
        return prefixCharacters(*prompt, 40);
    return std::nullopt;
}

} // namespace

std::optional<HookEvent> HookEvent::from(std::string_view bytes) {
    // parseJSON refuses input nested past its depth cap, so a hostile payload cannot exhaust the stack.
    auto parsed = parseJSON(bytes);
    if (!parsed)
        return std::nullopt;
    return fromJSON(std::move(*parsed));
}

std::optional<HookEvent> HookEvent::fromJSON(JSONValue payload) {
    if (!payload.is_object())
        return std::nullopt;
    std::string eventName = hookEventName(payload);
    if (eventName.empty())
        return std::nullopt;

    HookEvent event;
    event.eventName = std::move(eventName);

    event.sessionId = firstString(payload, {"session_id", "sessionId"});
    if (event.sessionId) {
        const std::string* hostId = textMember(payload, "_remote_host_id");
        if (hostId && trimmedNonEmpty(*hostId))
            event.sessionId = "remote:" + *hostId + ":" + *event.sessionId;
    }

    event.toolName = firstString(payload, {"tool_name", "toolName", "tool", "name"});
    if (!event.toolName)
        event.toolName = firstString(payload, {"tool", "payload", "data"}, {"name", "tool_name", "toolName"});
    if (!event.toolName)
        event.toolName = firstString(payload, {"toolCall"}, {"name"});

    event.toolUseId = firstString(payload, {"tool_use_id", "toolUseId", "toolCallId"});
    if (!event.toolUseId)
        event.toolUseId = firstString(payload, {"tool", "tool_use", "toolUse", "payload", "data"},
                                      {"id", "tool_use_id", "toolUseId"});

    const Keys kInputKeys = {"tool_input", "toolInput", "input", "arguments", "args", "params"};
    const JSONValue* input = firstDictionary(payload, kInputKeys);
    if (!input)
        input = firstDictionary(payload, {"tool", "payload", "data"}, kInputKeys);
    if (!input)
        input = firstDictionary(payload, {"toolCall"}, {"args"});
    if (input)
        event.toolInput = *input;

    // Cline names every agent, its main one too; only an agent that names its parent is a subagent.
    const JSONValue* parent = jsonMember(payload, "parent_agent_id");
    const bool rootAgent = parent && (parent->is_null() ||
                                      (parent->is_string() && parent->get_ref<const std::string&>().empty()));
    if (const std::string* agentId = textMember(payload, "agent_id"); agentId && !rootAgent)
        event.agentId = *agentId;

    event.rawJSON = std::move(payload);
    return event;
}

bool HookEvent::fromRemoteHost() const {
    const std::string* hostId = textMember(rawJSON, "_remote_host_id");
    return hostId && trimmedNonEmpty(*hostId);
}

std::optional<std::string> HookEvent::toolDescription() const {
    if (toolInput)
        if (auto description = ruleDescription(toolName, *toolInput))
            return description;
    return payloadDescription(rawJSON);
}

std::optional<std::string> HookEvent::normalizedMultilineString(const JSONValue* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return trimmedNonEmpty(value->get_ref<const std::string&>());
}

} // namespace vidav
