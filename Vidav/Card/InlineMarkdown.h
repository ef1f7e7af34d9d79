// The inline part of Markdown, read the way a chat line shows it: emphasis, strong emphasis, code spans,
// links and strikethrough; no block syntax. Every character outside the markup stays as written, line breaks
// and runs of spaces included.
#pragma once

#include "Vidav/Card/StyledText.h"

#include <expected>
#include <string>
#include <string_view>

namespace vidav::InlineMarkdown {

enum class InlineMarkdownError {
    invalidUTF8, ///< the text is no well-formed UTF-8; the caller shows it literally
};

/// `text` as styled runs. Backslash escapes of ASCII punctuation drop their backslash; inline links
/// "[text](destination "title")" and autolinks "<scheme:…>" carry their destination; emphasis follows the
/// delimiter-run rules of CommonMark ("*", "_"), strikethrough pairs "~" or "~~" runs of equal length.
/// Images, raw HTML and entities are not read: their characters stay as written.
[[nodiscard]] std::expected<StyledText, InlineMarkdownError> parse(std::string_view text);

} // namespace vidav::InlineMarkdown
