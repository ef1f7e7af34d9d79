// A zip archive built in memory: folders and deflated files, names in UTF-8, as every unzip tool reads it.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <expected>
#include <string>
#include <vector>

namespace vidav::ZipArchive {

/// One member: a folder when `name` ends with "/" (its contents are then ignored), else a file.
struct Entry {
    std::string name;
    std::string contents;

    bool operator==(const Entry&) const = default;
};

/// The archive's bytes: `entries` in their order, each stamped with `modified` in the local time zone (zip
/// keeps local times to two seconds), files deflated when that makes them smaller. Fails, naming why, past
/// what a zip without its 64-bit extension holds (65,535 members or 4 GiB) or when compression fails.
[[nodiscard]] std::expected<std::string, std::string> build(const std::vector<Entry>& entries,
                                                            TimePoint modified);

} // namespace vidav::ZipArchive
