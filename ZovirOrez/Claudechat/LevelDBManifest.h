// What a LevelDB folder's manifest says the database is made of now: the tables of its current version and
// the logs still to be replayed. A compaction writes its new tables before the manifest names them and
// removes the old ones after, so a folder can hold tables the database no longer reads. Read only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::LevelDBManifest {

struct Version {
    /// Each live table's number and the user key it starts at.
    std::map<std::uint64_t, std::string> tables;
    /// Logs numbered from this one on (and the previous log, when one is named) hold what no table has yet.
    std::uint64_t logNumber = 0;
    std::uint64_t previousLogNumber = 0;

    [[nodiscard]] bool liveLog(std::uint64_t number) const {
        return number >= logNumber || (previousLogNumber != 0 && number == previousLogNumber);
    }
};

/// The manifest's name that `current` (a CURRENT file's bytes) gives: "MANIFEST-" and digits, ended by a
/// line end; nothing for anything else.
[[nodiscard]] std::optional<std::string> manifestName(std::string_view current);

/// The version the manifest's edits build, up to its first damage; nothing when no edit before it names
/// the log, or an edit holds a field this reader does not know.
[[nodiscard]] std::optional<Version> version(std::string_view manifest);

/// The number of a LevelDB file named by digits and an extension ("000005.ldb"); nothing for other names.
[[nodiscard]] std::optional<std::uint64_t> fileNumber(const std::filesystem::path& name);

} // namespace vidav::LevelDBManifest
