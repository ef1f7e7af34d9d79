// Character counting over a given break iterator. Text.h's characterCount and prefixCharacters use this
// thread's own iterator; tests pass none to show what the helpers report when ICU cannot give one.
#pragma once

#include <unicode/brkiter.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// characterCount with `breaks` as the character break iterator; absent when it is null or cannot take the
/// text.
[[nodiscard]] std::optional<std::size_t> characterCount(std::string_view text, icu::BreakIterator* breaks);

/// prefixCharacters with `breaks` as the character break iterator; absent when it is null or cannot take
/// the text.
[[nodiscard]] std::optional<std::string> prefixCharacters(std::string_view text, std::size_t count,
                                                          icu::BreakIterator* breaks);

} // namespace vidav
