#include "ZovirOrez/Status/StatusReplies.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <algorithm>
#include <set>

namespace vidav::StatusReplies {
namespace {

/// {"hookSpecificOutput":{"hookEventName":<eventName>, <rest>…}}, keys in that order.
JSONValue hookOutput(std::string_view eventName, JSONValue rest) {
    JSONValue specific = JSONValue::object();
    specific["hookEventName"] = std::string(eventName);
    for (auto& [key, value] : rest.items())
        specific[key] = std::move(value);
    JSONValue body = JSONValue::object();
    body["hookSpecificOutput"] = std::move(specific);
    return body;
}

JSONValue permissionDecision(JSONValue decision) {
    JSONValue rest = JSONValue::object();
    rest["decision"] = std::move(decision);
    return hookOutput("PermissionRequest", std::move(rest));
}

JSONValue allowDecision() {
    JSONValue decision = JSONValue::object();
    decision["behavior"] = "allow";
    return decision;
}

std::optional<std::string> textMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool allOf(const JSONValue& array, bool (JSONValue::*test)() const noexcept) {
    return std::ranges::all_of(array, [test](const JSONValue& element) { return (element.*test)(); });
}

/// The non-empty labels of the option objects, in order, and beside each the description of that same option
/// ("" where it has none): a description never moves to a neighbour. No labels when none is left, no
/// descriptions when no labelled option has one.
struct OptionTexts {
    std::optional<std::vector<std::string>> labels;
    std::optional<std::vector<std::string>> descriptions;
};

OptionTexts optionTexts(const JSONValue& options) {
    std::vector<std::string> labels;
    std::vector<std::string> descriptions;
    for (const JSONValue& option : options) {
        auto label = textMember(option, "label");
        if (!label || label->empty())
            continue;
        labels.push_back(std::move(*label));
        descriptions.push_back(textMember(option, "description").value_or(""));
    }
    OptionTexts texts;
    if (labels.empty())
        return texts;
    texts.labels = std::move(labels);
    if (std::ranges::any_of(descriptions, [](const std::string& text) { return !text.empty(); }))
        texts.descriptions = std::move(descriptions);
    return texts;
}

AskUserQuestionItem structuredItem(const JSONValue& element, std::set<std::string>& usedKeys) {
    AskUserQuestionItem item;
    item.payload.question = textMember(element, "question").value_or("Question");
    item.payload.header = textMember(element, "header");
    if (const JSONValue* multi = jsonMember(element, "multiSelect"); multi != nullptr && multi->is_boolean())
        item.multiSelect = multi->get<bool>();
    if (const JSONValue* options = jsonMember(element, "options");
        options != nullptr && options->is_array() && allOf(*options, &JSONValue::is_object)) {
        OptionTexts texts = optionTexts(*options);
        item.payload.options = std::move(texts.labels);
        item.payload.descriptions = std::move(texts.descriptions);
    }
    std::string key = item.payload.question;
    for (int suffix = 2; usedKeys.contains(key); ++suffix)
        key = item.payload.question + "_" + std::to_string(suffix);
    usedKeys.insert(key);
    item.answerKey = std::move(key);
    return item;
}

std::vector<AskUserQuestionItem> flatItems(const JSONValue* input) {
    AskUserQuestionItem item;
    item.answerKey = "answer";
    item.payload.question =
        input == nullptr ? "Question" : textMember(*input, "question").value_or("Question");
    if (item.payload.question.empty())
        return {};
    if (const JSONValue* options = input == nullptr ? nullptr : jsonMember(*input, "options");
        options != nullptr && options->is_array()) {
        if (allOf(*options, &JSONValue::is_string)) {
            item.payload.options = options->get<std::vector<std::string>>();
        } else if (allOf(*options, &JSONValue::is_object)) {
            item.payload.options = optionTexts(*options).labels.value_or(std::vector<std::string>{});
        }
    }
    return {std::move(item)};
}

} // namespace

std::string claudeAlwaysAllow(const std::optional<std::string>& toolName) {
    const std::string name = toolName.value_or("");
    JSONValue rule = JSONValue::object();
    rule["toolName"] = name;
    if (!name.starts_with("mcp__"))
        rule["ruleContent"] = "*";
    JSONValue update = JSONValue::object();
    update["type"] = "addRules";
    update["rules"] = JSONValue::array({std::move(rule)});
    update["behavior"] = "allow";
    update["destination"] = "session";
    JSONValue decision = allowDecision();
    decision["updatedPermissions"] = JSONValue::array({std::move(update)});
    return compactJSON(permissionDecision(std::move(decision)));
}

std::string zcodeAlwaysAllow(const std::optional<std::string>& toolName) {
    if (!toolName || toolName->empty())
        return std::string(allow);
    JSONValue rule = JSONValue::object();
    rule["toolName"] = *toolName;
    JSONValue update = JSONValue::object();
    update["type"] = "addRules";
    update["behavior"] = "allow";
    update["rules"] = JSONValue::array({std::move(rule)});
    JSONValue decision = allowDecision();
    decision["permissionUpdates"] = JSONValue::array({std::move(update)});
    return compactJSON(permissionDecision(std::move(decision)));
}

bool isZcodeEvent(const HookEvent& event) {
    const auto source = textMember(event.rawJSON, "_source");
    return source && AgentSources::normalizedSupportedSource(*source) == "zcode";
}

std::string approval(const HookEvent& event, bool always) {
    if (!always || StatusDriverRouting::isCodexEvent(event))
        return std::string(allow);
    if (isZcodeEvent(event))
        return zcodeAlwaysAllow(event.toolName);
    return claudeAlwaysAllow(event.toolName);
}

std::vector<AskUserQuestionItem> askUserQuestionItems(const HookEvent& event) {
    const JSONValue* input = event.toolInput ? &*event.toolInput : nullptr;
    if (input != nullptr && input->is_object() && !input->empty()) {
        if (const JSONValue* questions = jsonMember(*input, "questions");
            questions != nullptr && questions->is_array() && allOf(*questions, &JSONValue::is_object)) {
            std::vector<AskUserQuestionItem> items;
            std::set<std::string> usedKeys;
            for (const JSONValue& element : *questions)
                items.push_back(structuredItem(element, usedKeys));
            if (!items.empty())
                return items;
        }
    }
    return flatItems(input);
}

JSONValue askUserQuestionUpdatedInput(const HookEvent& event, const AskUserQuestionAnswers& answers,
                                      const std::optional<std::string>& answer,
                                      const std::optional<std::vector<JSONValue>>& originalQuestions) {
    JSONValue input =
        event.toolInput && event.toolInput->is_object() ? *event.toolInput : JSONValue::object();
    if (originalQuestions) {
        JSONValue questions = JSONValue::array();
        for (const JSONValue& question : *originalQuestions)
            questions.push_back(question);
        input["questions"] = std::move(questions);
    } else if (!input.contains("questions")) {
        input["questions"] = JSONValue::array();
    }
    JSONValue answerObject = JSONValue::object();
    for (const auto& [key, text] : answers)
        answerObject[key] = text;
    input["answers"] = std::move(answerObject);
    if (answer)
        input["answer"] = *answer;
    return input;
}

std::string askUserQuestionAllow(const JSONValue& updatedInput) {
    JSONValue decision = allowDecision();
    decision["updatedInput"] = updatedInput;
    return compactJSON(permissionDecision(std::move(decision)));
}

std::string notificationAnswer(std::string_view answer) {
    JSONValue rest = JSONValue::object();
    rest["answer"] = std::string(answer);
    return compactJSON(hookOutput("Notification", std::move(rest)));
}

} // namespace vidav::StatusReplies
