// Names agents from executable paths: which process in an ancestry is an agent, and which one to follow.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vidav {

/// One process of an ancestry. Ancestries run from the nearest process outward: entry 0 is where the walk
/// started, each next entry the previous one's parent.
struct AncestorProcess {
    std::int32_t pid = 0;
    std::optional<std::string> executablePath; ///< the full executable path, without arguments

    bool operator==(const AncestorProcess&) const = default;
};

/// Pure functions; every source given here is first normalised by AgentSources::normalizedSupportedSource,
/// and an unknown or absent source matches nothing.
namespace CLIProcessResolver {

/// Whether `path` (compared as it stands) is one of Claude Code's native builds: npm's
/// ".../@anthropic-ai/claude-code/bin/claude.exe" or the installer's ".../claude/versions/<version>". The
/// one table of Claude's executables: process discovery uses it as it stands, and the "claude" path rule
/// of `sourceMatchesExecutablePath` adds the command's own "/claude" names to it.
bool isClaudeCodeBuild(std::string_view path);

/// Whether `path` (compared lower-cased) is the executable of `source`.
bool sourceMatchesExecutablePath(std::string_view path, std::optional<std::string_view> source);

/// The agent of the nearest process whose path names one; IDE applications are never inferred, since
/// they host other agents' processes. Within one path command-line variants ("-cli") are tried first.
std::optional<std::string> inferSource(std::span<const AncestorProcess> ancestry);

/// "cursor-cli" or "qoder-cli" when a session declared as the IDE "cursor" or "qoder" actually runs under
/// the command-line agent; absent otherwise.
std::optional<std::string> cliVariantOverride(std::optional<std::string_view> declaredSource,
                                              std::span<const AncestorProcess> ancestry);

/// The nearest process of the agent, to watch for exits; the immediate parent when none is found or the
/// parent's id is below 1.
std::int32_t resolvedTrackedPID(std::int32_t immediateParentPID, std::optional<std::string_view> source,
                                std::span<const AncestorProcess> ancestry);

/// The outermost process of the agent (its top process when it runs nested copies of itself), which
/// names the session; the immediate parent when none is found or the parent's id is below 1.
std::int32_t resolvedSessionPID(std::int32_t immediateParentPID, std::optional<std::string_view> source,
                                std::span<const AncestorProcess> ancestry);

} // namespace CLIProcessResolver

} // namespace vidav
