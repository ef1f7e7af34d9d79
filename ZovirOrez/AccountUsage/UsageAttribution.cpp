#include "ZovirOrez/AccountUsage/UsageAttribution.h"

#include "ZovirOrez/AccountUsage/AccountUsageReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

namespace vidav::AccountUsageReader {

namespace {

/// A reading of a usage cache file recorded for `dir`.
UsageReading cacheReading(const std::string& dir, const RateWindows& windows, TimePoint fetchedAt,
                          const std::optional<std::string>& accountHint) {
    UsageReading reading;
    reading.dir = dir;
    reading.windows = windows;
    reading.fetchedAt = fetchedAt;
    reading.source = LimitsSource::quillmereBridge;
    reading.accountHint = accountHint;
    return reading;
}

/// The reset time in whole minutes since 1970, rounded down.
std::int64_t minute(const RateWindow& window) {
    return std::chrono::floor<std::chrono::minutes>(window.resetsAt.time_since_epoch()).count();
}

bool isWeekly(const std::vector<UsageReading>& readings) {
    return std::ranges::any_of(readings,
                               [](const UsageReading& r) { return r.windows.sevenDay.has_value(); });
}

std::int64_t resetMinute(const std::vector<UsageReading>& readings) {
    std::optional<std::int64_t> weekly;
    std::optional<std::int64_t> fiveHour;
    for (const UsageReading& reading : readings) {
        if (reading.windows.sevenDay)
            weekly = std::max(weekly.value_or(minute(*reading.windows.sevenDay)),
                              minute(*reading.windows.sevenDay));
        if (reading.windows.fiveHour)
            fiveHour = std::max(fiveHour.value_or(minute(*reading.windows.fiveHour)),
                                minute(*reading.windows.fiveHour));
    }
    return weekly ? *weekly : fiveHour.value_or(0);
}

/// The families' account evidence and the rules that weigh it.
struct Attribution {
    const std::map<std::string, std::string>& storeKey;
    const std::map<std::string, std::string>& sessionAccounts;
    const std::map<std::string, std::string>& sessionAccountsLatest;

    /// The account a reading falls back to without votes: its hint, its folder's key, its folder.
    std::string fallback(const UsageReading& reading) const {
        if (reading.accountHint)
            return *reading.accountHint;
        const auto key = storeKey.find(reading.dir);
        return key != storeKey.end() ? key->second : reading.dir;
    }

    std::optional<std::string> family(const UsageReading& reading) const {
        const std::string word = reading.source == LimitsSource::codexRollout ? "codex" : "claude";
        if (reading.windows.sevenDay)
            return word + ":w:" + std::to_string(minute(*reading.windows.sevenDay));
        if (reading.windows.fiveHour) {
            std::string key = word;
            key += ":f:";
            key += fallback(reading);
            key += ":";
            key += std::to_string(minute(*reading.windows.fiveHour));
            return key;
        }
        return std::nullopt;
    }

    struct Votes {
        std::map<std::string, int> counts;
        bool switched = false;
    };

    /// One vote per member with evidence. A session that moved to another account votes only when
    /// `weekly` is given: for its first account when its latest one already holds weekly readings, else for
    /// the latest.
    Votes votes(const std::vector<UsageReading>& members, const std::set<std::string>* weekly) const {
        Votes votes;
        for (const UsageReading& member : members) {
            if (member.accountHeld && member.accountHint) {
                ++votes.counts[*member.accountHint];
                continue;
            }
            if (!member.sessionId)
                continue;
            const auto first = sessionAccounts.find(*member.sessionId);
            if (first == sessionAccounts.end())
                continue;
            const auto latest = sessionAccountsLatest.find(*member.sessionId);
            if (latest == sessionAccountsLatest.end() || latest->second == first->second)
                ++votes.counts[first->second];
            else if (weekly == nullptr)
                votes.switched = true;
            else
                ++votes.counts[weekly->contains(latest->second) ? first->second : latest->second];
        }
        return votes;
    }

    /// The single leader of the votes; of several, the one most members fall back to, then the smaller key.
    std::optional<std::string> decide(const std::map<std::string, int>& counts,
                                      const std::vector<UsageReading>& members) const {
        if (counts.empty())
            return std::nullopt;
        int top = 0;
        for (const auto& [key, count] : counts)
            top = std::max(top, count);
        std::vector<std::string> leaders;
        for (const auto& [key, count] : counts)
            if (count == top)
                leaders.push_back(key);
        if (leaders.size() == 1)
            return leaders.front();
        std::optional<std::string> winner;
        std::ptrdiff_t best = -1;
        for (const std::string& leader : leaders) { // ascending, so the smaller key keeps a tie
            const auto named = std::ranges::count_if(
                members, [&](const UsageReading& member) { return fallback(member) == leader; });
            if (named > best) {
                best = named;
                winner = leader;
            }
        }
        return winner;
    }
};

struct Contested {
    std::string key;
    std::int64_t minute = 0;
    std::vector<UsageReading> members;
};

} // namespace

UsageReading ownReading(const UsageDirSignals& signal) {
    UsageReading reading;
    reading.dir = signal.dir;
    reading.windows = signal.windows.value_or(RateWindows{});
    reading.fetchedAt = signal.fetchedAt.value_or(TimePoint{});
    reading.source = signal.limitsSource;
    return reading;
}

std::vector<UsageDirSignals> apply(const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                                   const std::vector<UsageDirSignals>& signals) {
    if (orphanCaches.empty())
        return signals;
    std::vector<UsageDirSignals> result;
    result.reserve(signals.size());
    for (const UsageDirSignals& signal : signals) {
        const auto found = orphanCaches.find(signal.dir);
        if (signal.identityState == ReadState::loggedOut || found == orphanCaches.end()) {
            result.push_back(signal);
            continue;
        }
        const UsageBridgeCache::Reading& cache = found->second;
        const bool compatible =
            !(cache.accountUuid && signal.identity && *cache.accountUuid != signal.identity->accountUuid);
        UsageDirSignals out = signal;
        if (compatible && cache.fetchedAt > signal.fetchedAt.value_or(distantPast)) {
            out.windows = cache.windows;
            out.fetchedAt = cache.fetchedAt;
            out.cacheState = ReadState::present;
            out.limitsSource = LimitsSource::quillmereBridge;
        }
        const bool hasCacheReading = std::ranges::any_of(signal.readings, [](const UsageReading& reading) {
            return reading.source == LimitsSource::quillmereBridge;
        });
        if (hasCacheReading) {
            result.push_back(std::move(out));
            continue;
        }
        if (signal.readings.empty() && signal.windows && signal.fetchedAt)
            out.readings.push_back(ownReading(signal)); // the folder's windows as read, before the file's
        if (!cache.sessions.empty()) {
            // The session entries carry their own accounts, so they count whatever the folder's account.
            for (const UsageBridgeCache::SessionReading& session : cache.sessions) {
                UsageReading reading =
                    cacheReading(signal.dir, session.windows, session.fetchedAt, session.accountUuid);
                reading.sessionId = session.sessionId;
                reading.accountHeld = session.isHeldAcrossLogin();
                out.readings.push_back(std::move(reading));
            }
        } else if (compatible) {
            out.readings.push_back(
                cacheReading(signal.dir, cache.windows, cache.fetchedAt, cache.accountUuid));
        }
        result.push_back(std::move(out));
    }
    return result;
}

std::vector<UsageReading> dated(const std::vector<UsageReading>& readings,
                                const std::map<std::string, TimePoint>& activity) {
    std::map<std::string, std::vector<RateWindows>> cacheWindows;
    for (const UsageReading& reading : readings)
        if (reading.source == LimitsSource::quillmereBridge)
            cacheWindows[reading.dir].push_back(reading.windows);
    std::vector<UsageReading> result;
    result.reserve(readings.size());
    for (const UsageReading& reading : readings) {
        if (reading.source == LimitsSource::herdr) {
            const auto windows = cacheWindows.find(reading.dir);
            if (windows != cacheWindows.end() &&
                std::ranges::find(windows->second, reading.windows) != windows->second.end())
                continue; // herdr only repeats what the bridge recorded
        }
        UsageReading out = reading;
        if (reading.source == LimitsSource::quillmereBridge && reading.sessionId) {
            const auto active = activity.find(*reading.sessionId);
            if (active != activity.end()) {
                out.fetchedAt = std::min(reading.fetchedAt, active->second + activityGrace);
                out.datedByActivity = true;
            }
        }
        result.push_back(std::move(out));
    }
    return result;
}

std::map<std::string, std::vector<UsageReading>>
attribute(const std::vector<UsageReading>& readings, const std::map<std::string, std::string>& storeKey,
          const std::map<std::string, std::string>& sessionAccounts,
          const std::map<std::string, std::string>& sessionAccountsLatest,
          const std::map<std::string, TimePoint>& sessionActivity, std::optional<TimePoint> now) {
    const Attribution rules{storeKey, sessionAccounts, sessionAccountsLatest};

    std::vector<UsageReading> live;
    live.reserve(readings.size());
    for (UsageReading reading : readings) {
        if (now) {
            if (reading.windows.fiveHour && reading.windows.fiveHour->resetsAt <= *now)
                reading.windows.fiveHour.reset();
            if (reading.windows.sevenDay && reading.windows.sevenDay->resetsAt <= *now)
                reading.windows.sevenDay.reset();
            if (!reading.windows.fiveHour && !reading.windows.sevenDay)
                continue;
        }
        live.push_back(std::move(reading));
    }

    std::map<std::string, std::vector<UsageReading>> families;
    for (UsageReading& reading : dated(live, sessionActivity))
        if (auto key = rules.family(reading))
            families[*key].push_back(std::move(reading));

    std::map<std::string, std::vector<UsageReading>> result;
    const auto append = [&](const std::string& key, const std::vector<UsageReading>& members) {
        auto& list = result[key];
        list.insert(list.end(), members.begin(), members.end());
    };
    std::vector<Contested> contested;
    std::vector<std::vector<UsageReading>> leftovers;
    for (auto& [key, members] : families) {
        const auto votes = rules.votes(members, nullptr);
        if (const auto winner = rules.decide(votes.counts, members))
            append(*winner, members);
        else if (votes.switched)
            contested.push_back({key, resetMinute(members), std::move(members)});
        else
            leftovers.push_back(std::move(members));
    }

    std::set<std::string> weekly;
    for (const auto& [key, list] : result)
        if (isWeekly(list))
            weekly.insert(key);
    for (const auto& group : leftovers)
        if (isWeekly(group))
            for (const UsageReading& member : group)
                if (member.windows.fiveHour && member.windows.sevenDay)
                    weekly.insert(rules.fallback(member));

    // A later window first: what it decides about a switched account weighs on the families after it.
    std::ranges::sort(contested, [](const Contested& a, const Contested& b) {
        return a.minute != b.minute ? a.minute > b.minute : a.key > b.key;
    });
    for (Contested& family : contested) {
        const auto votes = rules.votes(family.members, &weekly);
        const auto winner = rules.decide(votes.counts, family.members);
        if (!winner) {
            leftovers.push_back(std::move(family.members));
            continue;
        }
        append(*winner, family.members);
        if (isWeekly(family.members))
            weekly.insert(*winner);
    }

    std::map<std::string, std::set<std::int64_t>> weeklyMinutes;
    for (const auto& [key, list] : result)
        for (const UsageReading& reading : list)
            if (reading.windows.sevenDay)
                weeklyMinutes[key].insert(minute(*reading.windows.sevenDay));

    for (const auto& group : leftovers) {
        std::optional<std::string> groupKey;
        const bool allCodex = std::ranges::all_of(
            group, [](const UsageReading& member) { return member.source == LimitsSource::codexRollout; });
        if (isWeekly(group) && allCodex) {
            // One weekly period of Codex homes: the default home's row, else the smallest key's.
            for (const UsageReading& member : group) {
                const std::string key = rules.fallback(member);
                if (lastPathComponent(key) == ".codex") {
                    groupKey = key;
                    break;
                }
                if (!groupKey || key < *groupKey)
                    groupKey = key;
            }
        }
        for (const UsageReading& member : group) {
            const std::string key = groupKey ? *groupKey : rules.fallback(member);
            const auto minutes = weeklyMinutes.find(key);
            if (minutes != weeklyMinutes.end() && !minutes->second.empty() &&
                !(member.windows.sevenDay && minutes->second.contains(minute(*member.windows.sevenDay))))
                continue; // another weekly period than the account's own
            result[key].push_back(member);
        }
    }
    return result;
}

std::map<std::string, std::string>
transcriptIndex(const std::map<std::string, ClaudeUsageScanner::Snapshot>& snapshots) {
    std::map<std::string, std::string> index;
    for (const auto& [dir, snapshot] : snapshots) // ascending, so the first folder keeps a shared session
        for (const auto& [sessionId, path] : snapshot.transcripts)
            index.emplace(sessionId, path);
    return index;
}

std::map<std::string, TimePoint>
sessionActivity(const std::map<std::string, TimePoint>& known, const std::vector<UsageDirSignals>& signals,
                const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                const std::map<std::string, std::string>& transcripts, TimePoint now,
                const LastWrite& lastWrite) {
    std::set<std::string> sessions;
    for (const UsageDirSignals& signal : signals)
        for (const UsageReading& reading : signal.readings)
            if (reading.source == LimitsSource::quillmereBridge && reading.sessionId)
                sessions.insert(*reading.sessionId);
    for (const auto& [dir, cache] : orphanCaches)
        for (const UsageBridgeCache::SessionReading& session : cache.sessions)
            sessions.insert(session.sessionId);

    std::map<std::string, TimePoint> result = known;
    for (const std::string& sessionId : sessions) {
        if (known.contains(sessionId))
            continue;
        const auto transcript = transcripts.find(sessionId);
        if (transcript == transcripts.end() || !lastWrite)
            continue;
        const auto written = lastWrite(transcript->second);
        if (written && now - (*written + activityGrace) > transcriptQuiet)
            result.emplace(sessionId, *written);
    }
    return result;
}

} // namespace vidav::AccountUsageReader
