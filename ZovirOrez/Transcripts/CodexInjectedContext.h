// Context that Codex writes into a thread as if the user had typed it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::CodexInjectedContext {

/// The tags of the blocks Codex injects among the user's messages, in the order they are tried.
inline constexpr std::array<std::string_view, 8> wrapperTags{"recommended_plugins",
                                                             "environment_context",
                                                             "send_user_message_question_reply",
                                                             "user_instructions",
                                                             "user_shell_command",
                                                             "turn_aborted",
                                                             "subagent_notification",
                                                             "skill"};

inline constexpr std::string_view instructionsHeading = "# AGENTS.md instructions";
inline constexpr std::string_view instructionsClose = "</INSTRUCTIONS>";
inline constexpr std::string_view questionReplyOpen = "<send_user_message_question_reply>";
inline constexpr std::string_view questionReplyClose = "</send_user_message_question_reply>";

/// Whether the text, trimmed, is one injected block: the project instructions, or a listed tag's opening
/// (possibly with attributes after a blank) and closing.
bool isInjectedWrapper(std::string_view text);

/// A user message that is Codex's own hand-over of the user's answer to a question: the text, trimmed, is
/// one question-reply block.
bool isQuestionReply(std::string_view text);

/// The call ids a question reply answers, in order of first appearance; absent for no question reply, empty
/// for a reply whose body names none.
std::optional<std::vector<std::string>> questionReplyCallIds(std::string_view text);

/// Whether a response item is the user's own: a "user." kind says so, without a kind any text but an
/// injected block; never a question reply.
bool isUsersOwnItem(std::string_view text, const std::optional<std::string>& kind);

/// Whether a user-message event is the user's own: kind absent or "plain", and no injected block.
bool isUsersOwnEvent(std::string_view text, const std::optional<std::string>& kind);

} // namespace vidav::CodexInjectedContext
