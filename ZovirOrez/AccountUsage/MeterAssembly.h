// The meter rows: everything a usage refresh gathered (each folder's and Codex home's signals, the
// transcripts' token totals, the usage cache files found in the cache folder, and what the open sessions
// know of their accounts) folded into one AccountMeter per account, or per folder that names none, and the
// choice of the windows a row shows among its readings. Pure.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/AccountUsage/UsageDirSignals.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav::AccountUsageReader {

/// Readings fetched this much before the newest one still compete for a window; a cache reading dated by
/// its session's activity this recently still counts as live.
inline constexpr Duration recencyBand = std::chrono::seconds{600};

/// What the session cards know, by session id, and the addresses of the accounts they observed.
struct MeterSessionEvidence {
    std::map<std::string, std::string> accounts;       ///< session → account of its first observation
    std::map<std::string, std::string> accountsLatest; ///< session → account of its latest observation
    std::map<std::string, TimePoint> activity;         ///< session → latest activity
    std::map<std::string, std::string> accountEmails;  ///< account → e-mail address
};

/// The rows, sorted by label (case-sensitive, stable): signals (Claude folders first, then Codex homes)
/// grouped by account, their readings attributed to accounts, a Codex home whose readings went to an
/// account folded into that account's row; each row's windows chosen by `merge`, its token totals the sum
/// of its folders' snapshots. A row with no e-mail, no windows and no message is left out, except a
/// Codex home whose rollouts were seen.
std::vector<AccountMeter> meters(const std::vector<UsageDirSignals>& signals,
                                 const std::map<std::string, ClaudeUsageScanner::Snapshot>& tokens,
                                 const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                                 const MeterSessionEvidence& sessions, std::optional<TimePoint> now);

struct MergedLimits {
    RateWindows windows;
    TimePoint fetchedAt{};
    std::optional<LimitsSource> source;
    std::optional<std::string> planRaw;

    bool operator==(const MergedLimits&) const = default;
};

/// The windows a row shows among its (already live) readings: the weekly window of the latest reset, then
/// the five-hour window among the readings of that weekly period. At one reset a live cache reading
/// shuts out herdr's, and of those fetched within recencyBand of the newest the fuller one wins. `now`
/// absent: the newest reading's time stands for it.
std::optional<MergedLimits> merge(const std::vector<UsageReading>& readings, std::optional<TimePoint> now);

/// Whether `a` goes before `b` when meters are ranked: higher pressure, then the smaller account key.
bool tighter(const AccountMeter& a, const AccountMeter& b, TimePoint now);

} // namespace vidav::AccountUsageReader
