// One account's usage meter, as the panel shows it in a meter row, and the values every usage reader passes
// around with it.
#pragma once

#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

namespace AccountUsageConstants {
/// A reading older than this is drawn stale; an older herdr reading stays beside a newer one this long.
inline constexpr Duration staleAfter = std::chrono::seconds{600};
/// A meter whose reading is older than this is no longer current.
inline constexpr Duration hiddenAfter = std::chrono::seconds{1800};
/// How far ahead of now a previous reading may lie before the clock counts as having gone back.
inline constexpr Duration clockSkewTolerance = std::chrono::seconds{120};
} // namespace AccountUsageConstants

/// Whose account a meter reads.
enum class MeterProvider { claude, codex };
constexpr std::array<EnumName<MeterProvider>, 2> enumNames(MeterProvider) {
    return {{{MeterProvider::claude, "claude"}, {MeterProvider::codex, "codex"}}};
}

/// Where a limits reading came from: herdr's usage-bar file, the bridge's usage cache, a Codex rollout.
enum class LimitsSource { herdr, quillmereBridge, codexRollout };
constexpr std::array<EnumName<LimitsSource>, 3> enumNames(LimitsSource) {
    return {{{LimitsSource::herdr, "herdr"},
             {LimitsSource::quillmereBridge, "quillmereBridge"},
             {LimitsSource::codexRollout, "codexRollout"}}};
}

/// `left + right`, held at the type's bounds where it would overflow: the counts come from other programs'
/// files, and a sum of them must stay a count.
constexpr std::int64_t saturatingSum(std::int64_t left, std::int64_t right) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(left, right, &sum))
        return sum;
    return right > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

/// Token totals of a period, from transcripts.
struct ClaudeUsageTotals {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheCreationTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t messageCount = 0;

    /// Adds the other's fields one by one, each sum held at the largest count.
    ClaudeUsageTotals& operator+=(const ClaudeUsageTotals& other) {
        inputTokens = saturatingSum(inputTokens, other.inputTokens);
        outputTokens = saturatingSum(outputTokens, other.outputTokens);
        cacheCreationTokens = saturatingSum(cacheCreationTokens, other.cacheCreationTokens);
        cacheReadTokens = saturatingSum(cacheReadTokens, other.cacheReadTokens);
        messageCount = saturatingSum(messageCount, other.messageCount);
        return *this;
    }
    bool operator==(const ClaudeUsageTotals&) const = default;
};

struct AccountMeter {
    /// The key readings are grouped by: the account's id, else the folder or Codex home of a row whose
    /// account is not known.
    std::string accountKey;
    std::optional<std::string> email;
    std::optional<RateWindows> windows; ///< absent while no rate limits are known for the account
    std::optional<TimePoint> fetchedAt; ///< when the reading was taken; absent when never
    MeterProvider provider = MeterProvider::claude;
    std::optional<std::string> tierLabel;      ///< the account's plan ("Pro", "Max 5×" …), when known
    std::vector<std::int64_t> hourlySparkline; ///< token counts of today's hours, oldest first
    bool isSignedOut = false;                  ///< no account is logged in to the folder any more
    std::vector<std::string> sourceDirs;       ///< the configuration folders or Codex homes that fed the row
    ClaudeUsageTotals fiveHourTokens;
    ClaudeUsageTotals todayTokens;
    std::optional<LimitsSource> limitsSource; ///< where `windows` came from
    bool tokensCounted = false;               ///< token totals were counted for this row

    /// Some message was counted in the last five hours or today; token counts alone do not count.
    bool hasTokens() const { return fiveHourTokens.messageCount != 0 || todayTokens.messageCount != 0; }
    /// Read at most hiddenAfter before `now`; a reading dated after `now` counts as current.
    bool isCurrent(TimePoint now) const {
        return fetchedAt && now - *fetchedAt <= AccountUsageConstants::hiddenAfter;
    }

    bool operator==(const AccountMeter&) const = default;
};

} // namespace vidav
