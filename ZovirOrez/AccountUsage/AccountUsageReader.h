// What each Claude configuration folder says (its identity file, herdr's usage-bar file and the bridge's
// usage cache), how a refresh keeps the last good reading across a bad one, which account meters are worth
// showing, and the short name of a meter row.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/AccountUsage/UsageDirSignals.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vidav::AccountUsageReader {

/// A reading older than this is not shown.
inline constexpr Duration freshness = AccountUsageConstants::hiddenAfter;
/// The file reader the folders are read with: a regular file of at most
/// AccountUsageParser::maxIdentityFileBytes, opened without blocking; absent when missing, larger or
/// unreadable.
std::optional<std::string> readUsageFile(const std::string& path);

/// The signals of one Claude configuration folder, reading at most four files through `readFile`: the
/// identity file (for the default folder "<home>/.claude", "<home>/.claude.json" first), herdr's
/// "herdr-usagebar/claude-limits-latest.json" and the folder's usage cache. The newer of herdr's and the
/// cache's limits is chosen, the cache on a tie; the cache's folder limits only when its account is not
/// another than the identity's. Every reading found is kept: herdr's first, then the cache's (its session
/// entries when it has any, else its folder limits).
UsageDirSignals readDir(const std::string& dir, const std::string& homeDir,
                        const UsageBridgeCache::ReadFile& readFile);

/// `fresh` with what `previous` knew kept across a bad or older read, one entry per fresh one in its order: a
/// sign-out shows at once; an unreadable identity keeps the previous one; unreadable or older limits take the
/// previous ones (unless the previous reading lies more than clockSkewTolerance after `now`, the clock having
/// gone back); previous herdr readings no more than staleAfter older than the newest reading stay beside it.
std::vector<UsageDirSignals> reconcile(const std::vector<UsageDirSignals>& fresh,
                                       const std::vector<UsageDirSignals>& previous,
                                       std::optional<TimePoint> now);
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
