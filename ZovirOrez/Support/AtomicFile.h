// Replacing a file so that readers see either the old contents or the new, never a mix.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vidav {

struct AtomicWriteError {
    std::string message; // names the path and the failing step, for logs and user-facing sentences
    int code = 0;        // the errno of the failing step, when a system call failed
};

/// The mode of a new file unless the caller names another: owner-only, as suits the user's sessions,
/// settings and logs.
inline constexpr mode_t kOwnerOnlyFileMode = 0600;

/// Writes `contents` to a temporary file in the same folder, flushes it to disk and renames it over `path`.
/// An existing file keeps its permission bits; a new one gets exactly `newFileMode`, whatever the umask. A
/// symbolic link at `path` is refused rather than followed or replaced. On any failure the old file is
/// untouched and the temporary file is gone. With every descriptor taken, the one kept by
/// `DescriptorReserve::forFileWrites()` (once kept) is lent for the write.
[[nodiscard]] std::expected<void, AtomicWriteError>
writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                    mode_t newFileMode = kOwnerOnlyFileMode);

/// An open temporary file: the caller closes `fd` and renames or removes `path`.
struct TemporaryFile {
    int fd = -1;
    std::string path;
};

/// The temporary file writeFileAtomically writes before its rename: a new file beside `path` named
/// "." + name + ".XXXXXX", owner-only, opened close-on-exec so that a child process started while it is
/// open (by another thread, say) does not inherit it.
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
