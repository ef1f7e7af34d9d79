// Replacing a file so that readers see either the old contents or the new, never a mix: the one atomic
// writer, for the program's own files and the agents' alike.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vidav {

struct AtomicWriteError {
    std::string message; // names the path and the failing step, for logs and user-facing sentences
    int code = 0;        // the errno of the failing step, when a system call failed
    /// The target changed between the caller's read and the swap (its last look said so, or a file appeared
    /// where a new one was to be linked): nothing was written, and a fresh read may try again.
    bool changedMeanwhile = false;
};

/// What a write does with a symbolic link at its path: one rule for every writer.
enum class LinkPolicy {
    /// A path the program owns: a link there is refused, never followed or replaced.
    refuse,
    /// A user's file (an agent's settings kept in a dotfiles folder, say): the file at the end of the chain
    /// of links is replaced, and every link stays as it was.
    editTarget,
};

/// The end of the chain of symbolic links at `path` (a dangling one too), relative links read from the
/// folder of the link; `path` itself when it is no link.
[[nodiscard]] std::filesystem::path linkChainEnd(const std::filesystem::path& path);

/// The mode of a new file unless the caller names another: owner-only, as suits the user's sessions,
/// settings and logs.
inline constexpr mode_t kOwnerOnlyFileMode = 0600;

/// How placeAtomically puts the new file in the target's place.
struct Placement {
    /// Renamed over whatever is there. Otherwise hard-linked into place, which fails (changedMeanwhile)
    /// when a file appeared there since the caller looked.
    bool replaceExisting = true;
    /// Runs with the target just before the last look, on the writing thread (tests play another writer).
    std::function<void(const std::filesystem::path&)> beforeLastLook;
    /// The last look just before the swap; false abandons the write (changedMeanwhile).
    std::function<bool()> stillCurrent;
};

/// The one atomic write: `contents` into a new temporary file beside `target` (createTemporaryFileBeside),
/// set to exactly `mode` whatever the umask, flushed to disk, put in place as `placement` says, and the
/// folder flushed so the new name survives a crash too. On any failure the old file is untouched and the
/// temporary file is gone. With every descriptor taken, the one kept by `DescriptorReserve::forFileWrites()`
/// (once kept) is lent for the write. `target` is written as it is: links are the callers' to resolve.
[[nodiscard]] std::expected<void, AtomicWriteError> placeAtomically(const std::filesystem::path& target,
                                                                    std::string_view contents, mode_t mode,
                                                                    const Placement& placement = {});

/// placeAtomically over `path`, after `links` decided what a symbolic link there means (refused by default,
/// the program's own files). An existing file keeps its permission bits; a new one gets exactly
/// `newFileMode`. Anything but a regular file at the target is refused.
[[nodiscard]] std::expected<void, AtomicWriteError>
writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                    mode_t newFileMode = kOwnerOnlyFileMode, LinkPolicy links = LinkPolicy::refuse);

/// An open temporary file: the caller closes `fd` and renames or removes `path`.
struct TemporaryFile {
    int fd = -1;
    std::string path;
};

/// The temporary file placeAtomically writes before its rename: a new file beside `path` named
/// ".vidav-XXXXXX.tmp" (no reader of the target's name takes it for one of its own), owner-only, opened
/// close-on-exec so that a child process started while it is open (by another thread, say) does not inherit
/// it.
[[nodiscard]] std::expected<TemporaryFile, AtomicWriteError>
createTemporaryFileBeside(const std::filesystem::path& path);

/// Flushes the folder that holds `path` to disk, so that a rename or a link made into it survives a crash.
/// A failure is not reported: the new name is in place already.
void flushFolderOf(const std::filesystem::path& path);

/// Copies the file at `source` to `path` as writeFileAtomically writes: through a temporary file beside it,
/// flushed, renamed into place and the folder flushed. The copy gets exactly `mode`, whatever the old file's
/// was. A symbolic link at `path` is replaced, not followed. On any failure the old file is untouched.
[[nodiscard]] std::expected<void, AtomicWriteError>
copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& path, mode_t mode);

} // namespace vidav
