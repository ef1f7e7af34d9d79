// The properties the core's readers of other programs' text must keep on any input, shared by the libFuzzer
// target and the seeded random tests: a description of the first violation, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::CoreReaderProperty {

/// `text` as an AskUserQuestion call's options (a JSON array) or its whole input (a JSON object): every
/// description shown beside an option was given with that option, and there is one per option or none.
std::optional<std::string> questionOptionsViolation(std::string_view text);

/// `text` as "claude agents --json" and as a registry file: every start time read is the row's own number of
/// milliseconds, or absent; a card key is made from every row.
std::optional<std::string> claudeAgentListViolation(std::string_view text);

/// `text` as a pane's or a card's folder: the folder form of a form is itself, and blanks inside a name stay.
std::optional<std::string> herdrFolderViolation(std::string_view text);

/// All three.
std::optional<std::string> violation(std::string_view text);

} // namespace vidav::CoreReaderProperty
