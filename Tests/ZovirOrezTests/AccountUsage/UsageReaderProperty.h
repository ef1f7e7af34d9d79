// The property the usage readers must keep on any text, shared by the libFuzzer target and the seeded random
// test: a description of the first violation, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::UsageReaderProperty {

/// `text` as transcript lines, as a Codex rollout's tail and as an identity file: every token count read
/// is a count a reply can have (0 to 2^53), the totals of all the lines stay counts however many there are,
/// and the rollout's windows are read the same from a tail with more before it.
std::optional<std::string> violation(std::string_view text);

} // namespace vidav::UsageReaderProperty
