// The bodies written back to a hook that waits for a permission decision or an answer, and the questions of
// an AskUserQuestion tool call.
#pragma once

#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

struct HookEvent;

/// One question of an AskUserQuestion tool call.
struct AskUserQuestionItem {
    QuestionPayload payload;
    /// The key under which this question's answer goes back to the agent.
    std::string answerKey;
    bool multiSelect = false;
    /// A free-text answer is allowed besides the options.
    bool allowsOther = true;

    bool operator==(const AskUserQuestionItem&) const = default;
};

/// All questions of one AskUserQuestion tool call, kept with its pending request.
struct AskUserQuestionState {
    std::vector<AskUserQuestionItem> items;

    bool operator==(const AskUserQuestionState&) const = default;
};

/// Answer key to answer text, in the order they are written.
using AskUserQuestionAnswers = std::vector<std::pair<std::string, std::string>>;

/// Every body is compact JSON whose keys stand in the order below, so the bytes do not depend on the JSON
/// library's ordering.
namespace StatusReplies {

inline constexpr std::string_view allow =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})";
inline constexpr std::string_view deny =
    R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny"}}})";
inline constexpr std::string_view noDecision = "{}";
inline constexpr std::string_view notificationSkipped =
    R"({"hookSpecificOutput":{"hookEventName":"Notification"}})";

/// An allow that also asks Claude Code to keep allowing the tool for the rest of the session. An absent tool
/// name gives an empty "toolName"; an MCP tool ("mcp__…") gets a rule without "ruleContent".
std::string claudeAlwaysAllow(const std::optional<std::string>& toolName);
/// zcode's form of the same; without a tool name, the plain `allow`.
std::string zcodeAlwaysAllow(const std::optional<std::string>& toolName);
/// The payload's "_source" text normalises to "zcode".
bool isZcodeEvent(const HookEvent& event);
/// The body that approves `event`'s permission. With `always`, the agent's own always-allow form: zcode's for
/// zcode, Claude Code's for every other agent but Codex, which refuses rules it does not know and gets the
/// plain `allow` (its rule is written to its own files instead).
std::string approval(const HookEvent& event, bool always);

/// The questions of an AskUserQuestion tool call: its "questions" objects, or else its flat "question" form.
/// Empty when the flat question is empty text.
std::vector<AskUserQuestionItem> askUserQuestionItems(const HookEvent& event);
/// The tool input the agent reruns the tool with once the user has answered: every key of the call's input
/// kept, "questions" set (to `originalQuestions` when given), "answers" set, and "answer" when given.
JSONValue askUserQuestionUpdatedInput(const HookEvent& event, const AskUserQuestionAnswers& answers,
                                      const std::optional<std::string>& answer,
                                      const std::optional<std::vector<JSONValue>>& originalQuestions);
/// An allow carrying the tool's updated input.
std::string askUserQuestionAllow(const JSONValue& updatedInput);
/// The answer to a question that came from a "Notification" hook.
std::string notificationAnswer(std::string_view answer);

} // namespace StatusReplies

} // namespace vidav
