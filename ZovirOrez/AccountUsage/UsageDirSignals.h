// What one Claude configuration folder or Codex home says about its account and limits, and each limits
// reading found there.
#pragma once

#include "ZovirOrez/AccountUsage/AccountIdentity.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

namespace AccountUsageReader {

/// How a file of a folder read: a value, nothing there, something that does not parse, or (identity files
/// only) a sign-out.
enum class ReadState { present, absent, unreadable, loggedOut };

/// One limits reading found under a folder.
struct UsageReading {
    std::string dir; ///< the folder it belongs to, as its signals spell it
    RateWindows windows;
    TimePoint fetchedAt{};
    std::optional<LimitsSource> source;
    std::optional<std::string> sessionId;   ///< the agent session it was recorded for
    std::optional<std::string> accountHint; ///< the account its writer recorded with it
    std::optional<std::string> planRaw;     ///< Codex's plan name
    bool datedByActivity = false;           ///< its time was moved to the session's last activity
    /// Recorded for the account its session began with, while the folder's identity already named another.
    bool accountHeld = false;

    bool operator==(const UsageReading&) const = default;
};

} // namespace AccountUsageReader

struct UsageDirSignals {
    std::string dir; ///< in normalization form C
    std::optional<AccountIdentity> identity;
    AccountUsageReader::ReadState identityState = AccountUsageReader::ReadState::absent;
    std::optional<RateWindows> windows; ///< the chosen limits
    std::optional<TimePoint> fetchedAt; ///< when the chosen limits were observed
    /// `present` with chosen limits; `unreadable` without, when herdr's file is there but no limits object;
    /// else `absent`.
    AccountUsageReader::ReadState cacheState = AccountUsageReader::ReadState::absent;
    std::optional<LimitsSource> limitsSource;
    std::vector<AccountUsageReader::UsageReading> readings; ///< every reading found
    MeterProvider provider = MeterProvider::claude;

    bool operator==(const UsageDirSignals&) const = default;
};

namespace AccountUsageReader {
using DirSignals = UsageDirSignals;
} // namespace AccountUsageReader

} // namespace vidav
