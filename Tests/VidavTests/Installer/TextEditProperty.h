// The property every edit of the line editors of agents' YAML and TOML files must keep, shared by the
// libFuzzer target and the seeded random tests: a result either keeps everything that is not ours as it was,
// or there is no result (the file is left alone).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::TextEditProperty {

/// Runs the Hermes and Trae CLI installs and removals over `text`. Every result loads, holds our entries
/// where it should, keeps every other node (text, tag, style) and every mapping's keys, and a second install
/// changes nothing. A description of the first violation, or nothing.
std::optional<std::string> yamlViolation(std::string_view text);

/// Runs the Codex switch and the Kimi install and removal over `text`. Every result reads as TOML with every
/// value not ours kept, a second install changes nothing and a removal after an install gives the text back.
std::optional<std::string> tomlViolation(std::string_view text);

} // namespace vidav::TextEditProperty
