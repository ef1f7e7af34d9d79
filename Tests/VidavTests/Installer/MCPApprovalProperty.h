// The property of the MCP approval document on any text, shared by the libFuzzer target and the seeded
// random test: a text the document takes is one Codex's TOML reader takes too, and so is every approval it
// writes, which keeps every other value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::MCPApprovalProperty {

/// A description of the first violation, or nothing.
std::optional<std::string> violation(std::string_view text);

} // namespace vidav::MCPApprovalProperty
