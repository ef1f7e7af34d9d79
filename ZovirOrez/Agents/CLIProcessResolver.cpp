#include "ZovirOrez/Agents/CLIProcessResolver.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Support/CompilerWarnings.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <ranges>

namespace vidav {
namespace {

/// The sources that may be inferred from a path, in the order they are tried on one path: command-line
/// variants ("-cli") first, then the others in their fixed order. The order only decides which agent a path
/// names when it names several; the nearest process always wins first.
constexpr std::array<std::string_view, 21> kInferenceCandidates{
    "cursor-cli", "qoder-cli", "claude",    "claudechat", "cline",   "codex",     "copilot",
    "virare",     "droid",     "gemini",    "hermes",     "kimi",    "kiro",      "openclaw",
    "opencode",   "pi",        "qoderwork", "qwen",       "traecli", "workbuddy", "zcode",
};

// Every built-in source that is not an IDE host is a candidate, exactly once.
static_assert(kInferenceCandidates.size() ==
              AgentSources::supportedSources.size() - AgentSources::ideHostSources.size());
static_assert(std::ranges::all_of(kInferenceCandidates, [](std::string_view candidate) {
    return AgentSources::contains(AgentSources::supportedSources, candidate) &&
           !AgentSources::contains(AgentSources::ideHostSources, candidate) &&
           std::ranges::count(kInferenceCandidates, candidate) == 1;
}));

bool endsWithAny(std::string_view path, std::initializer_list<std::string_view> needles) {
    return std::ranges::any_of(needles, [&](std::string_view needle) { return path.ends_with(needle); });
}

bool containsAny(std::string_view path, std::initializer_list<std::string_view> needles) {
    return std::ranges::any_of(
        needles, [&](std::string_view needle) { return path.find(needle) != std::string_view::npos; });
}

/// Whether "/" + name occurs as a whole word: ending the path or followed by a blank, "-", "_" or ".". A
/// bare substring test would make "/usr/bin/pip3" or "/home/pi/..." the agent "pi".
bool containsNameAfterSlash(std::string_view path, std::string_view name) {
    VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
    const std::string needle = "/" + std::string(name);
    VIDAV_GCC12_RESTRICT_FALSE_POSITIVE_END
    for (std::size_t at = path.find(needle); at != std::string_view::npos; at = path.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if (end == path.size())
            return true;
        const char next = path[end];
        if (next == ' ' || next == '-' || next == '_' || next == '.')
            return true;
    }
    return false;
}

/// Whether the file name after ".../claude/versions/" is a version: a digit first, then digits, letters, ".",
/// "-" or "+". Another program's "versions" folder, or anything else kept in this one, does not count.
bool isInstallerVersion(std::string_view version) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    return !version.empty() && isDigit(version.front()) && std::ranges::all_of(version, [&](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'z') || c == '.' || c == '-' || c == '+';
    });
}

/// Claude Code's native executable has no "claude" file name of its own. npm installs it (whatever the
/// package manager) as bin/claude.exe of its package, and its installer keeps one file per version. Only
/// the package's own path counts: "claude.exe" alone is also the desktop chat app's name on Windows.
struct ClaudeBuildRule {
    std::string_view marker; ///< lower-cased: the resolver's paths are, and the installer writes these so
    bool endsPath;           ///< the path ends with `marker`; otherwise a version follows its last occurrence
};
constexpr std::array<ClaudeBuildRule, 2> claudeBuildRules{{
    {"/@anthropic-ai/claude-code/bin/claude.exe", true},
    {"/claude/versions/", false},
}};

bool isClaudeBuild(std::string_view path) {
    return std::ranges::any_of(claudeBuildRules, [&](const ClaudeBuildRule& rule) {
        if (rule.endsPath)
            return path.ends_with(rule.marker);
        const std::size_t at = path.rfind(rule.marker);
        return at != std::string_view::npos && isInstallerVersion(path.substr(at + rule.marker.size()));
    });
}

/// The path test for a canonical source and an already lower-cased path.
bool matchesCanonical(std::string_view path, std::string_view source) {
    if (source == "claude")
        return path.ends_with("/claude") || containsAny(path, {"/claude "}) || isClaudeBuild(path);
    if (source == "codex")
        return path.ends_with("/codex") || containsAny(path, {"/codex "});
    if (source == "gemini")
        return path.ends_with("/gemini") || containsAny(path, {"/gemini "});
    if (source == "qwen")
        return endsWithAny(path, {"/qwen", "/qwen-code"}) || containsAny(path, {"/qwen ", "/qwen-code "});
    if (source == "traecli")
        return endsWithAny(path, {"/coco", "/traecli"}) || containsAny(path, {"/coco ", "/traecli "});
    if (source == "cursor-cli")
        return containsAny(path, {"/cursor-agent"});
    if (source == "qoder-cli")
        return path.ends_with("/qodercli") || containsAny(path, {"/qodercli ", "/@qoder-ai/qodercli"});
    if (source == "google-antigravity")
        return path.ends_with("/agy") || containsAny(path, {"/agy ", "/google-antigravity"});
    return containsNameAfterSlash(path, source);
}

bool matches(const std::optional<std::string>& path, std::string_view canonicalSource) {
    return path && matchesCanonical(lowercased(*path), canonicalSource);
}

/// The pid of the first of `processes` that is the agent `source`; the immediate parent when there is none,
/// the source is unknown, or the parent's id is below 1.
template <typename Processes>
std::int32_t firstAgentPID(std::int32_t immediateParentPID, std::optional<std::string_view> source,
                           Processes&& processes) {
    if (immediateParentPID < 1)
        return immediateParentPID;
    const auto canonical = AgentSources::normalizedSupportedSource(source);
    if (!canonical)
        return immediateParentPID;
    for (const AncestorProcess& process : processes)
        if (matches(process.executablePath, *canonical))
            return process.pid;
    return immediateParentPID;
}

} // namespace

bool CLIProcessResolver::isClaudeCodeBuild(std::string_view path) {
    return isClaudeBuild(path);
}

bool CLIProcessResolver::sourceMatchesExecutablePath(std::string_view path,
                                                     std::optional<std::string_view> source) {
    const auto canonical = AgentSources::normalizedSupportedSource(source);
    return canonical && matchesCanonical(lowercased(path), *canonical);
}

std::optional<std::string> CLIProcessResolver::inferSource(std::span<const AncestorProcess> ancestry) {
    for (const AncestorProcess& process : ancestry) {
        if (!process.executablePath || process.executablePath->empty())
            continue;
        const std::string path = lowercased(*process.executablePath);
        for (const std::string_view candidate : kInferenceCandidates)
            if (matchesCanonical(path, candidate))
                return std::string(candidate);
    }
    return std::nullopt;
}

std::optional<std::string>
CLIProcessResolver::cliVariantOverride(std::optional<std::string_view> declaredSource,
                                       std::span<const AncestorProcess> ancestry) {
    const auto declared = AgentSources::normalizedSupportedSource(declaredSource);
    std::string_view variant;
    if (declared == "cursor")
        variant = "cursor-cli";
    else if (declared == "qoder")
        variant = "qoder-cli";
    else
        return std::nullopt;
    for (const AncestorProcess& process : ancestry)
        if (matches(process.executablePath, variant))
            return std::string(variant);
    return std::nullopt;
}

std::int32_t CLIProcessResolver::resolvedTrackedPID(std::int32_t immediateParentPID,
                                                    std::optional<std::string_view> source,
                                                    std::span<const AncestorProcess> ancestry) {
    return firstAgentPID(immediateParentPID, source, ancestry);
}

std::int32_t CLIProcessResolver::resolvedSessionPID(std::int32_t immediateParentPID,
                                                    std::optional<std::string_view> source,
                                                    std::span<const AncestorProcess> ancestry) {
    return firstAgentPID(immediateParentPID, source, std::views::reverse(ancestry));
}

} // namespace vidav
