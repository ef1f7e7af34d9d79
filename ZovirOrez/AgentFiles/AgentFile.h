// The one way the installer reads and replaces agents' own files.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vidav::AgentFile {

/// Agents' configuration files are small; anything larger is not one.
inline constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

struct FileError {
    std::string message;
};

/// The contents of a regular file, or absent when nothing is there. Never blocks on a FIFO or a device and
/// refuses anything that is not a regular file or is larger than `maxBytes`.
[[nodiscard]] std::expected<std::optional<std::string>, FileError> read(const std::filesystem::path& path,
                                                                        std::size_t maxBytes = kMaxFileBytes);

/// The new contents for the current ones (absent: no file); absent leaves the file as it is.
using Transform = std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

/// Replaces the file with what `transform` makes of it: a symbolic link is followed, so the link stays and
/// its target changes; the target keeps its mode (a new file gets `newFileMode`); the new bytes go to an
/// exclusive temporary file beside the target, are flushed to disk and renamed over it, but only while the
/// target is still the file that was read (same inode, modification time and bytes). When another writer
/// got in between, the file is read and transformed once more; a second interference fails, writing
/// nothing. Equal bytes write nothing. Gives whether the file was written.
[[nodiscard]] std::expected<bool, FileError> update(const std::filesystem::path& path,
                                                    const Transform& transform, mode_t newFileMode = 0600);

/// A file as one read saw it: its bytes (absent: nothing was there) and what identifies that version of it.
struct FileState {
    std::optional<std::string> bytes;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    /// Permission bits.
    mode_t mode = 0;

    /// The same bytes in the same file, unmodified since (the mode is not compared).
    bool sameFile(const FileState& other) const;
};

/// `read` with the file's identity, for a caller that replaces the file later only if it is still this one.
[[nodiscard]] std::expected<FileState, FileError> readState(const std::filesystem::path& path,
                                                            std::size_t maxBytes = kMaxFileBytes);

/// Puts `bytes` at `target` with the one atomic writer (`placeAtomically`: a temporary file beside it, set to
/// `mode` past the umask, flushed, and the folder after). `stillCurrent` takes a last look just before the
/// swap; false abandons the write. An existing target (`replaceExisting`) is renamed over; otherwise the new
/// file is hard-linked into place, which fails when a file appeared there meanwhile. The temporary file never
/// outlives the call.
[[nodiscard]] std::expected<void, FileError> placeBeside(const std::filesystem::path& target,
                                                         std::string_view bytes, mode_t mode,
                                                         bool replaceExisting,
                                                         const std::function<bool()>& stillCurrent);

/// Runs just before each replace takes its last look at the target, on the writing thread; tests play the
/// user's editor or the agent writing in between with it. Empty: nothing runs.
using BeforeReplace = std::function<void(const std::filesystem::path& target)>;
void setBeforeReplace(BeforeReplace hook);

} // namespace vidav::AgentFile
