// Reading a small file that another program or another process may have put anything at.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vidav {

/// The contents of the regular file at `path` when it holds at most `maxBytes`. Absent when it is missing,
/// unreadable, not a regular file (a FIFO, a device, a folder) or larger: opened without blocking and never
/// read past the bound, so a FIFO or a huge file put there cannot hang or bloat the reader. Without
/// `followLinks`, a symbolic link at `path` is refused rather than read through.
[[nodiscard]] std::optional<std::string> readSmallRegularFile(const std::string& path, std::size_t maxBytes,
                                                              bool followLinks = true);

/// The same for a file read from a folder where what is named like one's own file may be anything of the
/// user's: only a regular file that is the current user's own and has a single link, never through a
/// symbolic link. A hard link to another file (a ".netrc" linked in under a report's name) counts two links
/// and is refused.
[[nodiscard]] std::optional<std::string> readSmallOwnFile(const std::string& path, std::size_t maxBytes);

} // namespace vidav
