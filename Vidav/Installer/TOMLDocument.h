// A real TOML reader's view of a document, to check what the line editors produce before it is written.
#pragma once

#include <cstddef>
#include <string_view>

namespace vidav::TOMLDocument {

/// Which values of a document an editor may change.
enum class Ours {
    /// Codex's "hooks" (and the older "codex_hooks") switch in "[features]".
    codexHooksSwitch,
    /// Kimi's "[[hooks]]" tables that run our command, and a top-level "hooks" value set aside under our
    /// marker.
    kimiHookTables,
};

/// Whether `text` reads as a TOML document.
bool parses(std::string_view text);

/// How many of Kimi's "[[hooks]]" tables in `text` run our command, as a TOML reader sees them; none when
/// the text does not read.
std::size_t kimiHookTableCount(std::string_view text);

/// Whether `after` reads as TOML and every table and key in it that is not ours has the value it has in
/// `before`, with none added or lost. When `before` does not read as TOML, whether `after` does.
bool keepsOtherValues(std::string_view before, std::string_view after, Ours ours);

} // namespace vidav::TOMLDocument
