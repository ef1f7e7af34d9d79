// Turns one conversation line into styled text: an agent's reply is read as inline Markdown with its fenced
// code blocks shown literally; the user's own lines are shown as typed. Cards redraw far more often than
// their text changes, so the Markdown results are kept in a small memo.
#pragma once

#include "Vidav/Card/StyledText.h"
#include "ZovirOrez/Session/ChatMessage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vidav::ChatMessageTextFormatter {

/// How many texts the memo holds; the miss that finds it full empties it.
inline constexpr std::size_t markdownCacheCapacity = 128;

/// The literal text for the user's lines (never parsed, never cached), else `inlineMarkdown` of the text.
StyledText displayText(const ChatMessage& message);
/// `text` with no attributes.
StyledText literalText(std::string_view text);
/// `text` read as inline Markdown, lines between "```" fence lines literal, from the memo when it holds the
/// text. Never fails: a segment that does not parse shows literally. Main thread only.
StyledText inlineMarkdown(std::string_view text);

/// How many texts the memo holds now.
std::size_t markdownCacheCount();
/// How many times a text has been rendered rather than served from the memo, since the process started.
std::uint64_t markdownRenderCount();

} // namespace vidav::ChatMessageTextFormatter
