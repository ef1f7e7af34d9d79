// How the compact zidize shortens tool names and descriptions to fit its wings.
#pragma once

#include <string>
#include <string_view>

namespace vidav::ToolNameDisplay {

/// `name` trimmed; when longer than `maxCharacters` characters (grapheme clusters), its head, "..." and its
/// tail. A name of parts joined by "__" (an MCP tool) keeps as much of its last part as fits, since that part
/// names the tool; any other name keeps half its room for the tail.
std::string compact(std::string_view name, int maxCharacters);

/// A tool description for the middle status: trimmed, and of a path only its last component.
std::string shortDescription(std::string_view text);

} // namespace vidav::ToolNameDisplay
