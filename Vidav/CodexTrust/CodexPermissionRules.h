// What every writer of Codex's config.toml shares: one lock, and a read and replace that never overwrite an
// edit made in between.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vidav::CodexPermissionRules {

/// Held by every writer of Codex's config.toml and rules file from reading the file to the end of
/// replacing it.
std::mutex& persistenceLock();

/// One file as read.
struct ApprovalFile {
    std::string logical;
    std::string resolved;
    std::string text;
    bool existed = false;
};

struct ReadError {
    std::string message;
};

/// The largest file read.
inline constexpr std::size_t kMaxApprovalFileBytes = 1024 * 1024;

/// Reads `path` as UTF-8 text, following symbolic links. A missing file reads as empty text when
/// `allowMissing`, else fails; anything that is not a regular file, or is larger than the limit, fails.
[[nodiscard]] std::expected<ApprovalFile, ReadError> readApprovalFile(const std::string& path,
                                                                      bool allowMissing);

/// Writes `text` over the file read as `file`: true without writing when nothing changed; false, writing
/// nothing, when the file changed since it was read or the write failed. A new file gets mode 0600.
[[nodiscard]] bool replaceApprovalFile(const ApprovalFile& file, const std::string& text);

/// The dotted key segments of a TOML table header line; absent for any other line (see
/// TOMLLines::tableSegments).
std::optional<std::vector<std::string>> tomlTableSegments(const std::string& line);

/// Takes the program's own orphaned MCP approval entries out of Codex's files; true when it changed a file.
/// Does nothing yet: the approval entries are not written by this program so far.
bool repairOwnedOrphanMCPRules();

} // namespace vidav::CodexPermissionRules
