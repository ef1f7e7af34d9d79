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
};

/// Writes `contents` to a temporary file in the same folder, flushes it to disk and renames it over `path`.
/// An existing file keeps its permission bits; a new one gets `newFileMode`. A symbolic link at `path` is
/// refused rather than followed or replaced. On any failure the old file is untouched and the temporary
/// file is gone.
[[nodiscard]] std::expected<void, AtomicWriteError>
writeFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t newFileMode = 0644);

} // namespace vidav
