// The property the diagnostics redaction must keep on any text, shared by the libFuzzer target and the
// seeded random test: a description of the first violation, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::RedactionProperty {

/// `text` cut into pieces with a credential of every form planted between them, each on a line of its own:
/// none of the planted secrets (but one the input holds itself) is left in the free text redacted, nor in a
/// configuration holding the text as a value, and redacting again makes the text no longer.
std::optional<std::string> violation(std::string_view text);

} // namespace vidav::RedactionProperty
