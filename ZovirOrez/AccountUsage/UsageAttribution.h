// Which account each limits reading belongs to. One configuration folder can be logged in to several
// accounts one after another and one account used from several folders, so a reading is not simply filed
// under the folder it was read from: readings that show one limit window form a family, and the sessions'
// account observations vote for its account. Pure: no files, no clock, no state.
#pragma once

#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/AccountUsage/UsageDirSignals.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav::AccountUsageReader {

/// A cache reading of a session is dated no later than this after the session's last activity.
inline constexpr Duration activityGrace = std::chrono::seconds{120};
/// A transcript written less than this (plus activityGrace) ago dates nothing: its session may still run.
inline constexpr Duration transcriptQuiet = std::chrono::seconds{600};

/// The reading a folder without readings stands for: its own chosen windows and their time and source, no
/// session, hint or plan.
UsageReading ownReading(const UsageDirSignals& signal);

/// The usage cache files found in the cache folder (by the configuration folder each records) folded into
/// the signals they name: newer compatible windows taken, then the file's session readings (or, with
/// none, its folder reading when its account is not another than the folder's) added, unless the folder
/// already has a cache reading. Logged-out folders are left as they are.
std::vector<UsageDirSignals> apply(const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                                   const std::vector<UsageDirSignals>& signals);

/// The readings in order, without herdr readings that repeat a cache reading of the same folder, and with
/// each cache reading of a session whose activity is known dated no later than that activity plus
/// activityGrace (and marked `datedByActivity`).
std::vector<UsageReading> dated(const std::vector<UsageReading>& readings,
                                const std::map<std::string, TimePoint>& activity);

/// The readings grouped by account key. With `now`, windows that have reset by then are dropped first.
std::map<std::string, std::vector<UsageReading>>
attribute(const std::vector<UsageReading>& readings, const std::map<std::string, std::string>& storeKey,
          const std::map<std::string, std::string>& sessionAccounts,
          const std::map<std::string, std::string>& sessionAccountsLatest,
          const std::map<std::string, TimePoint>& sessionActivity, std::optional<TimePoint> now);

/// Session id → transcript path over the snapshots of every folder; of two folders listing one session,
/// the one whose path sorts first.
std::map<std::string, std::string>
transcriptIndex(const std::map<std::string, ClaudeUsageScanner::Snapshot>& snapshots);

/// When a transcript was last written; absent when that cannot be told.
using LastWrite = std::function<std::optional<TimePoint>(const std::string& path)>;

/// `known`, plus for every other session the cache knows about (a cache reading of a signal or a session
/// entry of an orphan cache) its transcript's last write, when that lies more than transcriptQuiet plus
/// activityGrace before `now`.
std::map<std::string, TimePoint>
sessionActivity(const std::map<std::string, TimePoint>& known, const std::vector<UsageDirSignals>& signals,
                const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                const std::map<std::string, std::string>& transcripts, TimePoint now,
                const LastWrite& lastWrite);

} // namespace vidav::AccountUsageReader
