// The file side of reading the chat app's store: facts of a file without following links, bounded reads of
// blob files, a walk that never leaves the folder, and the private copy every read works on.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vidav::ChatStoreFiles {

/// The largest blob file read. A cached query list is a few MB, but the blob folder also holds the user's
/// attachments, which are not read into memory whole.
inline constexpr std::size_t maxBlobBytes = std::size_t{64} << 20;

struct Facts {
    bool regular = false;
    std::optional<TimePoint> modifiedAt;
};

/// The entry's own facts (a link is not followed); nothing when they cannot be had.
[[nodiscard]] std::optional<Facts> facts(const std::filesystem::path& path);

/// A regular file's bytes, at most maxBlobBytes; nothing otherwise.
[[nodiscard]] std::optional<std::string> readBlob(const std::filesystem::path& path);

/// Every entry under `folder`, depth first in the file system's order, hidden ones included; links to folders
/// are not entered. False when the folder cannot be walked at all.
bool walk(const std::filesystem::path& folder,
          const std::function<void(const std::filesystem::path&)>& visit);

/// The most bytes of a regular file a copy takes, by the file's path; nothing to leave the file out.
using FileLimit = std::function<std::optional<std::size_t>(const std::filesystem::path& source)>;

/// Copies the folder `from` to the new folder `to`: folders made 0700, regular files with their modification
/// times, links as links (never followed), anything else left out. With `limit`, a regular file it leaves out
/// or that is (or grows during the copy) larger than its limit is left out whole, before its bytes are
/// read where its size already tells. False when any part fails.
[[nodiscard]] bool copyFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                              const FileLimit& limit = {});

} // namespace vidav::ChatStoreFiles
