#include "CoreReaderProperty.h"

#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Herdr/HerdrOccupantLine.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <chrono>
#include <cmath>

namespace vidav::CoreReaderProperty {

namespace {

// Whether some option object of `options` has `label` and beside it `description` (or none, for "").
bool givenTogether(const JSONValue& options, const std::string& label, const std::string& description) {
    for (const JSONValue& option : options) {
        const JSONValue* given = jsonMember(option, "label");
        if (given == nullptr || !given->is_string() || given->get_ref<const std::string&>() != label)
            continue;
        const JSONValue* text = jsonMember(option, "description");
        const bool hasText = text != nullptr && text->is_string();
        if (hasText ? text->get_ref<const std::string&>() == description : description.empty())
            return true;
    }
    return false;
}

std::optional<std::string> itemViolation(const AskUserQuestionItem& item, const JSONValue* options) {
    const auto& payload = item.payload;
    if (!payload.descriptions)
        return std::nullopt;
    if (!payload.options || payload.options->size() != payload.descriptions->size())
        return std::string("question options: not one description per option");
    if (options == nullptr || !options->is_array())
        return std::string("question options: descriptions without options given");
    for (std::size_t i = 0; i < payload.options->size(); ++i)
        if (!givenTogether(*options, (*payload.options)[i], (*payload.descriptions)[i]))
            return "question options: \"" + (*payload.descriptions)[i] + "\" shows under \"" +
                   (*payload.options)[i] + "\", which was not given with it";
    return std::nullopt;
}

std::optional<std::string> itemsViolation(const JSONValue& toolInput) {
    const JSONValue payload = {{"hook_event_name", "PermissionRequest"},
                               {"tool_name", "AskUserQuestion"},
                               {"tool_input", toolInput}};
    const auto event = HookEvent::fromJSON(payload);
    if (!event)
        return std::nullopt;
    const auto items = StatusReplies::askUserQuestionItems(*event);
    const JSONValue* questions = jsonMember(toolInput, "questions");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JSONValue* asked = questions != nullptr && questions->is_array() && i < questions->size()
                                     ? &(*questions)[i]
                                     : &toolInput;
        if (auto broken = itemViolation(items[i], jsonMember(*asked, "options")))
            return broken;
    }
    return std::nullopt;
}

// The row's own "startedAt" number, when it is one.
std::optional<double> rowMilliseconds(const JSONValue& row) {
    const JSONValue* started = jsonMember(row, "startedAt");
    if (started == nullptr || !started->is_number())
        return std::nullopt;
    return started->get<double>();
}

std::optional<std::string> startViolation(const std::optional<TimePoint>& read, std::optional<double> given) {
    if (!read)
        return std::nullopt;
    if (!given)
        return std::string("Claude agent list: a start time read from no number");
    const double milliseconds = std::chrono::duration<double, std::milli>(read->time_since_epoch()).count();
    // A start past what a time point holds must not wrap round to another time.
    if (!(std::fabs(milliseconds - *given) <= 1.0))
        return "Claude agent list: start " + std::to_string(*given) + " ms read as " +
               std::to_string(milliseconds) + " ms";
    return std::nullopt;
}

} // namespace

std::optional<std::string> questionOptionsViolation(std::string_view text) {
    const auto parsed = parseJSON(text);
    if (!parsed)
        return std::nullopt;
    if (parsed->is_object())
        return itemsViolation(*parsed);
    if (!parsed->is_array())
        return std::nullopt;
    if (auto broken =
            itemsViolation({{"questions", JSONValue::array({{{"question", "Q"}, {"options", *parsed}}})}}))
        return broken;
    return itemsViolation({{"question", "Q"}, {"options", *parsed}});
}

std::optional<std::string> claudeAgentListViolation(std::string_view text) {
    if (const auto entry = ClaudeChildLink::RegistryEntry::decode(text)) {
        const auto parsed = parseJSON(text);
        if (auto broken = startViolation(entry->startedAt, parsed ? rowMilliseconds(*parsed) : std::nullopt))
            return broken;
    }
    const auto snapshot = ClaudeAgentList::decode(text);
    if (!snapshot)
        return std::nullopt;
    const auto rows = parseJSON(text);
    for (const ClaudeAgentList::Record& record : snapshot->records) {
        (void)record.identity("/home/u/.claude");
        // The row the record came from is not named; the start must be the number of some row.
        bool matched = !record.startedAt;
        std::optional<std::string> broken;
        for (const JSONValue& row : *rows) {
            if (matched)
                break;
            broken = startViolation(record.startedAt, rowMilliseconds(row));
            matched = !broken;
        }
        if (!matched)
            return broken.value_or("Claude agent list: a start time read from no row");
    }
    return std::nullopt;
}

std::optional<std::string> herdrFolderViolation(std::string_view text) {
    const auto form = HerdrOccupantLine::normalizedFolder(std::string(text));
    if (!form)
        return std::nullopt;
    if (HerdrOccupantLine::normalizedFolder(*form) != form)
        return "herdr folder: the form \"" + *form + "\" of \"" + std::string(text) +
               "\" is not its own form";
    // A name that ends in a blank keeps it: "/x/d " is not the folder "/x/d".
    const std::size_t last = text.find_last_not_of(" \t\n\r\v\f");
    if (text.starts_with('/') && text.ends_with(' ') && last != std::string_view::npos && text[last] != '/' &&
        !form->ends_with(' '))
        return "herdr folder: \"" + std::string(text) + "\" lost the blank its last name ends in";
    return std::nullopt;
}

std::optional<std::string> violation(std::string_view text) {
    for (auto* check : {questionOptionsViolation, claudeAgentListViolation, herdrFolderViolation})
        if (auto broken = check(text))
            return broken;
    return std::nullopt;
}

} // namespace vidav::CoreReaderProperty
