// Which account meters are worth showing: the fresh ones, and of those the most pressing.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vidav::AccountUsageReader {

/// A reading older than this is not shown.
inline constexpr Duration freshness = std::chrono::seconds{1800};
/// The most meter rows the panel shows.
inline constexpr std::size_t maxPanelRows = 4;

/// The meters, in their order, fetched no more than `freshness` before `now` (a fetch time after now counts
/// too); meters never fetched are dropped.
std::vector<AccountMeter> current(const std::vector<AccountMeter>& meters, TimePoint now);

/// The larger of the two windows' used share at `now`, in 0...1; a window that is missing or has already
/// reset counts 0.
double pressure(const AccountMeter& meter, TimePoint now);

/// The meters unchanged when there are at most `limit`, else the `limit` most pressing ones (of equal
/// pressure the smaller `accountKey` first, as the header echo chooses) in the order they had.
std::vector<AccountMeter> capped(const std::vector<AccountMeter>& meters, std::size_t limit, TimePoint now);

/// A meter row's short name: a Codex home's "Codex" (or "Codex · " and its folder), a Claude account's
/// e-mail before the "@", else its folder's name for a path or a short key, else the key's first 8
/// characters.
std::string label(const AccountMeter& meter);

/// The last component of a path, trailing slashes ignored.
std::string lastPathComponent(std::string path);

} // namespace vidav::AccountUsageReader
