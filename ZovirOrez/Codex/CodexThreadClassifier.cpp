#include "ZovirOrez/Codex/CodexThreadClassifier.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vidav::CodexThreadClassifier {
namespace {

/// Trimmed, lower-cased, with every "_" and "-" removed: "Thread_Spawn" and "thread-spawn" are one word.
std::string normalisedSourceWord(std::string_view text) {
    std::string word = lowercased(trimmed(text));
    std::erase_if(word, [](char c) { return c == '_' || c == '-'; });
    return word;
}

/// The first non-blank string held under `key`, searching members and elements depth first.
std::optional<std::string> firstString(const JSONValue& value, std::string_view key) {
    if (value.is_object()) {
        if (const JSONValue* member = jsonMember(value, key);
            member && member->is_string() && !trimmed(member->get_ref<const std::string&>()).empty())
            return member->get<std::string>();
        for (const auto& [name, child] : value.items()) {
            (void)name;
            if (auto found = firstString(child, key))
                return found;
        }
    } else if (value.is_array()) {
        for (const JSONValue& element : value)
            if (auto found = firstString(element, key))
                return found;
    }
    return std::nullopt;
}

std::vector<std::string> sortedMemberNames(const JSONValue& object) {
    std::vector<std::string> names;
    for (const auto& [name, child] : object.items()) {
        (void)child;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string joinedMemberNames(const JSONValue& object) {
    std::string joined;
    for (const std::string& name : sortedMemberNames(object)) {
        if (!joined.empty())
            joined += ',';
        joined += name;
    }
    return joined;
}

std::string describe(const JSONValue& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object())
        return joinedMemberNames(value);
    return value.type_name();
}

CodexThreadKind classifyObjectSource(const JSONValue& source) {
    if (const JSONValue* subagent = jsonMember(source, "subagent")) {
        const JSONValue* spawn = subagent->is_object() ? jsonMember(*subagent, "thread_spawn") : nullptr;
        if (spawn && spawn->is_object()) {
            if (auto parent = firstString(*spawn, "parent_thread_id")) {
                CodexSubagentMetadata metadata{std::move(*parent), firstString(*subagent, "agent_role"),
                                               firstString(*subagent, "agent_nickname")};
                if (!metadata.agentType)
                    metadata.agentType = sortedMemberNames(*subagent).front();
                return CodexThreadKind::helperOf(std::move(metadata));
            }
        }
        return CodexThreadKind::internalBecause("subagent:" + describe(*subagent));
    }
    if (const JSONValue* internal = jsonMember(source, "internal"))
        return CodexThreadKind::internalBecause("internal:" + describe(*internal));
    return CodexThreadKind::unrecognisedSource(joinedMemberNames(source));
}

CodexThreadKind classifySource(const JSONValue* source) {
    if (!source || source->is_null())
        return {};
    if (source->is_string()) {
        const std::string& text = source->get_ref<const std::string&>();
        const std::string word = normalisedSourceWord(text);
        if (word.starts_with("internal") || word.starts_with("subagent"))
            return CodexThreadKind::internalBecause(text);
        if (word.empty() || userSources().contains(word))
            return {};
        return CodexThreadKind::unrecognisedSource(text);
    }
    if (source->is_object())
        return classifyObjectSource(*source);
    return CodexThreadKind::unrecognisedSource(source->type_name());
}

} // namespace

const std::set<std::string>& userSources() {
    static const std::set<std::string> words{"cli",       "vscode",  "exec",   "mcp",
                                             "appserver", "chatgpt", "custom", "unknown"};
    return words;
}

const std::set<std::string>& appSources() {
    static const std::set<std::string> words{"vscode", "appserver", "chatgpt"};
    return words;
}

CodexThreadKind classify(const JSONValue* source, const JSONValue* threadSource) {
    CodexThreadKind first = classifySource(source);
    if (!threadSource || !threadSource->is_string())
        return first;
    const std::string& text = threadSource->get_ref<const std::string&>();
    if (trimmed(text).empty())
        return first;
    const std::string word = normalisedSourceWord(text);
    if (word.find("hidden") != std::string::npos || word.find("internal") != std::string::npos)
        return CodexThreadKind::internalBecause("thread_source:" + text);
    if (!first.isUser() || word == "user" || word == "agentcreatedthread")
        return first;
    return CodexThreadKind::unrecognisedSource("thread_source:" + text);
}

CodexThreadKind classify(const std::optional<std::string>& catalogueSource,
                         const std::optional<std::string>& threadSource) {
    const std::optional<JSONValue> thread =
        threadSource ? std::optional<JSONValue>(*threadSource) : std::nullopt;
    const JSONValue* threadValue = thread ? &*thread : nullptr;
    const std::string text = catalogueSource ? trimmed(*catalogueSource) : std::string();
    if (text.empty())
        return classify(nullptr, threadValue);
    if (text.starts_with('{'))
        if (const auto parsed = parseJSON(text))
            return classify(&*parsed, threadValue);
    const JSONValue word(text);
    return classify(&word, threadValue);
}

CodexThreadKind combine(const std::optional<CodexThreadKind>& first,
                        const std::optional<CodexThreadKind>& second) {
    const auto firstWith = [&](auto predicate) -> std::optional<CodexThreadKind> {
        for (const auto* verdict : {&first, &second})
            if (*verdict && predicate(**verdict))
                return **verdict;
        return std::nullopt;
    };
    if (auto internal = firstWith([](const CodexThreadKind& kind) { return kind.isInternal(); }))
        return *internal;
    if (auto helper = firstWith([](const CodexThreadKind& kind) { return kind.helper() != nullptr; }))
        return *helper;
    if (auto unrecognised = firstWith([](const CodexThreadKind& kind) {
            return kind.verdict == CodexThreadKind::Verdict::unrecognised;
        }))
        return *unrecognised;
    return {};
}

} // namespace vidav::CodexThreadClassifier
