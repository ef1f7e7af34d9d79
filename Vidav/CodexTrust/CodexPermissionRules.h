// What the application reads and writes in Codex's own files: the line rules of its config.toml, one guarded
// read and replace for every writer, the "Always Allow" rules it stores there, the repair of its own orphaned
// MCP approvals, and whether Codex's automatic reviewer decides a permission request.
#pragma once

#include "ZovirOrez/AgentFiles/CodexConfigFile.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::CodexPermissionRules {

// --- TOML lines

/// `line` up to its first "#" outside a quoted string.
std::string stripTomlComment(std::string_view line);
/// The dotted key segments of a table header line, unquoted; absent for any other line.
std::optional<std::vector<std::string>> tomlTableSegments(std::string_view line);
/// The raw text between a table header's brackets; absent for any other line.
std::optional<std::string> tomlTableName(std::string_view line);
/// A value's text without one pair of enclosing quote marks.
std::string tomlScalarString(std::string_view text);

// --- The guarded read and replace, kept beside AgentFile (ZovirOrez/AgentFiles/CodexConfigFile.h)

using CodexConfigFile::ApprovalFile;
using CodexConfigFile::kMaxApprovalFileBytes;
using CodexConfigFile::persistenceLock;
using CodexConfigFile::readApprovalFile;
using CodexConfigFile::ReadError;
using CodexConfigFile::replaceApprovalFile;
using CodexConfigFile::stillMatches;

// The repair of the application's own orphaned MCP approvals, `repairOwnedOrphanMCPRules`, is declared with
// the MCP approval document it edits (Vidav/Installer/CodexMCPApprovalDocument.h), which the installer runs.

// --- "Always Allow"

/// One `prefix_rule` read back from a rules file.
struct ParsedPrefixRule {
    std::vector<std::string> pattern;
    std::string decision;
    bool operator==(const ParsedPrefixRule&) const = default;
};

inline constexpr std::size_t kShellPrefixTokenLimit = 3;

/// Whether an "Always Allow" of this request can be stored; reads, never writes.
bool canPersistAlwaysAllowRule(const HookEvent& event, const std::string& codexHome);
/// Stores an "Always Allow" of this request in Codex's files; true when it is stored.
bool persistAlwaysAllowRule(const HookEvent& event, const std::string& codexHome);

std::optional<std::vector<std::string>> prefixPattern(const HookEvent& event);
std::optional<std::vector<std::string>> findSuggestedPrefixRule(const JSONValue& value);
std::optional<std::vector<std::string>> shellPrefix(std::string_view command, std::size_t maxTokens);
bool looksLikeEnvironmentAssignment(std::string_view word);
std::string patternLine(const std::vector<std::string>& pattern);
std::vector<std::string> prefixRuleBodies(std::string_view text);
std::vector<std::string> topLevelRulePieces(std::string_view body);
std::optional<std::string> ruleQuotedString(std::string_view text);
std::optional<std::vector<std::string>> ruleStringList(std::string_view text);
std::optional<ParsedPrefixRule> parsedPrefixRule(std::string_view body);
std::vector<ParsedPrefixRule> parsedPrefixRules(std::string_view text);
bool rulesAlreadyAllow(const std::vector<std::string>& pattern, std::string_view text);

// --- Auto-review

/// Where the reviewer of a Codex permission request may be named.
struct ReviewerLookup {
    std::optional<std::string> payloadReviewer;
    std::optional<std::string> transcriptPath;
    std::string configPath;
    bool operator==(const ReviewerLookup&) const = default;
};

struct AutoReviewStamp {
    std::optional<std::int64_t> modifiedNanoseconds;
    std::optional<std::uint64_t> size;
    bool operator==(const AutoReviewStamp&) const = default;
};

struct AutoReviewVerdict {
    AutoReviewStamp stamp;
    bool enabled = false;
};

/// The answer that leaves the decision to Codex's own reviewer.
inline constexpr std::string_view noDecisionAnswer = "{}";
/// "turn_context" in quotes, as a JSON line carries it.
inline constexpr std::string_view turnContextMarker = "\"turn_context\"";

inline constexpr std::uint64_t kTranscriptCapBytes = 67'108'864;
inline constexpr std::uint64_t kTranscriptChunkBytes = 1'048'576;
inline constexpr std::size_t kTranscriptLineCapBytes = 1'048'576;

/// Only for a Codex event; the config path is `<codexHome>/config.toml`.
std::optional<ReviewerLookup> reviewerLookup(const HookEvent& event, const std::string& codexHome);
std::optional<std::string> eventReviewerValue(const JSONValue& payload);
bool isAutoReviewReviewer(std::string_view reviewer);
/// True for an automatic reviewer, false for "user", absent for any other name.
std::optional<bool> knownReviewerVerdict(std::string_view reviewer);

/// Reads a file's text in place of the disk, for tests; absent text counts as unreadable.
using ConfigReader = std::function<std::optional<std::string>(const std::string& path)>;
/// Whether config.toml at `path` turns automatic review on. With no `readContents`, the verdict is cached per
/// resolved path while the file's modification time and size stay the same.
bool autoReviewEnabled(const std::string& path, const ConfigReader& readContents = {});
bool configEnablesAutoReview(std::string_view text);
std::optional<AutoReviewVerdict> cachedAutoReviewVerdict(const std::string& resolvedPath);
void storeAutoReviewVerdict(const std::string& resolvedPath, const AutoReviewVerdict& verdict);

/// The reviewer named by the transcript's latest `turn_context` line, read backwards in chunks and never
/// further back than `capBytes` from its end; `observeHeldBytes` is told the bytes held for each chunk.
std::optional<std::string> latestTurnReviewer(const std::string& transcriptPath, std::uint64_t capBytes,
                                              std::uint64_t chunkBytes, std::size_t lineCapBytes,
                                              const std::function<void(std::size_t)>& observeHeldBytes = {});
/// The payload of the latest `turn_context` line within [from, to) of `bytes`; lines longer than
/// `lineCapBytes` are passed over.
std::optional<JSONValue> latestTurnContextPayload(std::string_view bytes, std::size_t from, std::size_t to,
                                                  std::size_t lineCapBytes);

/// The whole test the hook server runs off the main thread before it holds a Codex permission request.
bool autoReviewDecides(const ReviewerLookup& lookup);

} // namespace vidav::CodexPermissionRules
