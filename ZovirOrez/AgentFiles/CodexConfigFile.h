// The one guarded read and replace of Codex's config.toml and rules file, for every writer of them: a file is
// read with what identifies that version of it, and replaced only while it is still that version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

namespace vidav::CodexConfigFile {

/// Held by every writer of Codex's config.toml and rules file from reading the file to the end of
/// replacing it.
std::mutex& persistenceLock();

/// One file as read.
struct ApprovalFile {
    /// The path as given, standardised; links not resolved.
    std::string logical;
    /// The file actually read and later replaced: `logical` with symbolic links resolved.
    std::string resolved;
    /// Absent when the file did not exist.
    std::optional<std::string> data;
    std::string text;
    /// Permission bits; 0600 for a missing file.
    unsigned permissions = 0600;
    std::optional<std::uint64_t> inode;
    std::optional<timespec> modified;

    bool existed() const { return data.has_value(); }
};

struct ReadError {
    enum class Kind {
        /// Not a small regular UTF-8 text file, a missing file where none is allowed, or a dangling link.
        unsupported,
        /// The platform's own failure.
        platform,
    };
    Kind kind = Kind::unsupported;
    std::string message;
};

/// The largest file read.
inline constexpr std::size_t kMaxApprovalFileBytes = 1024 * 1024;

[[nodiscard]] std::expected<ApprovalFile, ReadError> readApprovalFile(const std::string& path,
                                                                      bool allowMissing);
/// A fresh read of the same path gives the same file, bytes, inode, permissions and modification time.
bool stillMatches(const ApprovalFile& file);
/// Writes `text` over the file read as `file` when nothing changed since: true when the file now holds
/// `text` (also when it already did), false when it changed meanwhile or a step failed. A new file is created
/// 0600 and never replaces one that appeared meanwhile.
[[nodiscard]] bool replaceApprovalFile(const ApprovalFile& file, const std::string& text);

} // namespace vidav::CodexConfigFile
