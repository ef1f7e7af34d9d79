#include "ZovirOrez/AccountUsage/MeterAssembly.h"

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/AccountUsage/UsageAttribution.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace vidav::AccountUsageReader {

namespace {

/// A reset time in whole seconds since 1970, halves away from zero.
std::int64_t wholeSecond(TimePoint time) {
    const std::int64_t nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    constexpr std::int64_t second = 1'000'000'000;
    return nanos >= 0 ? (nanos + second / 2) / second : -((-nanos + second / 2) / second);
}

using WindowOf = std::optional<RateWindow> RateWindows::*;

struct Pick {
    RateWindow window;
    std::vector<UsageReading> admitted;
};

std::optional<Pick> pick(const std::vector<UsageReading>& readings, WindowOf which, TimePoint reference) {
    std::vector<const UsageReading*> kept;
    std::optional<std::int64_t> latest;
    for (const UsageReading& reading : readings)
        if (const auto& window = reading.windows.*which) {
            const std::int64_t reset = wholeSecond(window->resetsAt);
            if (!latest || reset > *latest) {
                latest = reset;
                kept.clear();
            }
            if (reset == *latest)
                kept.push_back(&reading);
        }
    if (kept.empty())
        return std::nullopt;

    const auto isLive = [&](const UsageReading* reading) {
        if (reading->source != LimitsSource::quillmereBridge)
            return false;
        const auto& fiveHour = reading->windows.fiveHour;
        return (fiveHour && fiveHour->resetsAt > reference) ||
               (reading->datedByActivity && reference - reading->fetchedAt <= recencyBand);
    };
    if (std::ranges::any_of(kept, isLive))
        std::erase_if(kept,
                      [](const UsageReading* reading) { return reading->source == LimitsSource::herdr; });

    TimePoint newest = kept.front()->fetchedAt;
    for (const UsageReading* reading : kept)
        newest = std::max(newest, reading->fetchedAt);
    const UsageReading* winner = nullptr;
    for (const UsageReading* reading : kept) {
        if (newest - reading->fetchedAt > recencyBand)
            continue;
        const std::int64_t used = (reading->windows.*which)->usedPercentage;
        if (winner == nullptr || used > (winner->windows.*which)->usedPercentage ||
            (used == (winner->windows.*which)->usedPercentage && reading->fetchedAt > winner->fetchedAt))
            winner = reading;
    }
    Pick result{*(winner->windows.*which), {}};
    for (const UsageReading* reading : kept)
        result.admitted.push_back(*reading);
    return result;
}

std::string groupKey(const UsageDirSignals& signal) {
    return signal.identity ? signal.identity->accountUuid : signal.dir;
}

} // namespace

std::optional<MergedLimits> merge(const std::vector<UsageReading>& readings, std::optional<TimePoint> now) {
    if (readings.empty() && !now)
        return std::nullopt;
    TimePoint reference{};
    if (now)
        reference = *now;
    else
        for (std::size_t i = 0; i < readings.size(); ++i)
            reference = i == 0 ? readings[i].fetchedAt : std::max(reference, readings[i].fetchedAt);

    const auto weekly = pick(readings, &RateWindows::sevenDay, reference);
    std::vector<UsageReading> fiveHourCandidates;
    if (!weekly)
        fiveHourCandidates = readings;
    else {
        const std::int64_t weekReset = wholeSecond(weekly->window.resetsAt);
        std::ranges::copy_if(readings, std::back_inserter(fiveHourCandidates),
                             [&](const UsageReading& reading) {
                                 return !reading.windows.sevenDay ||
                                        wholeSecond(reading.windows.sevenDay->resetsAt) == weekReset;
                             });
    }
    const auto fiveHour = pick(fiveHourCandidates, &RateWindows::fiveHour, reference);
    if (!weekly && !fiveHour)
        return std::nullopt;

    MergedLimits merged;
    if (weekly)
        merged.windows.sevenDay = weekly->window;
    if (fiveHour)
        merged.windows.fiveHour = fiveHour->window;
    const UsageReading* newest = nullptr;
    for (const auto* chosen : {&weekly, &fiveHour})
        if (*chosen)
            for (const UsageReading& reading : (*chosen)->admitted)
                if (newest == nullptr || reading.fetchedAt > newest->fetchedAt)
                    newest = &reading;
    merged.fetchedAt = newest->fetchedAt;
    merged.source = newest->source;
    merged.planRaw = newest->planRaw;
    return merged;
}

bool tighter(const AccountMeter& a, const AccountMeter& b, TimePoint now) {
    const double pressureA = pressure(a, now);
    const double pressureB = pressure(b, now);
    if (pressureA != pressureB)
        return pressureA > pressureB;
    return a.accountKey < b.accountKey;
}

std::vector<AccountMeter> meters(const std::vector<UsageDirSignals>& rawSignals,
                                 const std::map<std::string, ClaudeUsageScanner::Snapshot>& tokens,
                                 const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                                 const MeterSessionEvidence& sessions, std::optional<TimePoint> now) {
    const std::vector<UsageDirSignals> signals = apply(orphanCaches, rawSignals);

    std::map<std::string, std::vector<UsageDirSignals>> groups;
    std::map<std::string, MeterProvider> providers;
    std::map<std::string, std::string> storeKey;
    std::vector<UsageReading> readings;
    for (const UsageDirSignals& signal : signals) {
        const std::string key = groupKey(signal);
        groups[key].push_back(signal);
        providers[key] = signal.provider;
        storeKey.emplace(signal.dir, key);
        if (signal.identityState == ReadState::loggedOut)
            continue;
        if (!signal.readings.empty())
            readings.insert(readings.end(), signal.readings.begin(), signal.readings.end());
        else if (signal.windows && signal.fetchedAt)
            readings.push_back(ownReading(signal));
    }

    const auto attributed =
        attribute(readings, storeKey, sessions.accounts, sessions.accountsLatest, sessions.activity, now);

    // A Codex home whose readings went to an account joins that account's row.
    std::map<std::string, std::string> accountOfDir;
    for (const auto& [key, list] : attributed)
        for (const UsageReading& reading : list)
            accountOfDir.emplace(reading.dir, key);
    for (const auto& [dir, key] : accountOfDir) {
        const auto provider = providers.find(dir);
        const auto group = groups.find(dir);
        if (key == dir || provider == providers.end() || provider->second != MeterProvider::codex ||
            group == groups.end())
            continue;
        std::vector<UsageDirSignals> moved = std::move(group->second);
        groups.erase(group);
        auto& into = groups[key];
        into.insert(into.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
        providers[key] = MeterProvider::codex;
    }

    std::set<std::string> rowKeys;
    for (const auto& [key, group] : groups)
        rowKeys.insert(key);
    for (const auto& [key, list] : attributed)
        rowKeys.insert(key);

    static const std::vector<UsageDirSignals> noSignals;
    static const std::vector<UsageReading> noReadings;
    std::vector<AccountMeter> rows;
    for (const std::string& key : rowKeys) {
        const auto group = groups.find(key);
        const auto& members = group != groups.end() ? group->second : noSignals;
        const auto found = attributed.find(key);
        const auto& own = found != attributed.end() ? found->second : noReadings;
        const auto limits = found != attributed.end() ? merge(own, now) : std::nullopt;
        const auto provider = providers.find(key);
        const MeterProvider kind = provider != providers.end() ? provider->second : MeterProvider::claude;

        std::optional<AccountIdentity> identity;
        const UsageReading* newest = nullptr;
        for (const UsageReading& reading : own)
            if (newest == nullptr || reading.fetchedAt > newest->fetchedAt)
                newest = &reading;
        if (newest != nullptr) {
            const auto match = std::ranges::find(members, newest->dir, &UsageDirSignals::dir);
            if (match != members.end() && match->identity)
                identity = match->identity;
        }
        if (!identity)
            for (const UsageDirSignals& member : members)
                if (member.identity) {
                    identity = member.identity;
                    break;
                }

        AccountMeter row;
        row.accountKey = key;
        row.provider = kind;
        if (kind == MeterProvider::codex)
            row.tierLabel = AccountUsageParser::codexPlanLabel(limits ? limits->planRaw : std::nullopt);
        else if (identity)
            row.tierLabel = AccountUsageParser::tierLabel(identity->tierRaw);
        row.isSignedOut = !identity && std::ranges::any_of(members, [](const UsageDirSignals& member) {
            return member.identityState == ReadState::loggedOut;
        });
        row.hourlySparkline.assign(ClaudeUsageScanner::sparklineHours, 0);
        for (const UsageDirSignals& member : members) {
            const auto snapshot = tokens.find(member.dir);
            if (snapshot == tokens.end())
                continue;
            row.fiveHourTokens += snapshot->second.last5h;
            row.todayTokens += snapshot->second.today;
            const auto& hourly = snapshot->second.hourlyOutputTokens;
            for (std::size_t i = 0; i < ClaudeUsageScanner::sparklineHours && i < hourly.size(); ++i)
                row.hourlySparkline[i] = saturatingSum(row.hourlySparkline[i], hourly[i]);
            row.tokensCounted = true;
        }
        std::set<std::string> dirs;
        for (const UsageDirSignals& member : members)
            dirs.insert(member.dir);
        for (const UsageReading& reading : own)
            dirs.insert(reading.dir);
        row.sourceDirs.assign(dirs.begin(), dirs.end());
        if (identity)
            row.email = identity->email;
        else if (const auto email = sessions.accountEmails.find(key); email != sessions.accountEmails.end())
            row.email = email->second;
        if (limits) {
            row.windows = limits->windows;
            row.fetchedAt = limits->fetchedAt;
            row.limitsSource = limits->source;
        }

        const bool empty = !row.email && !row.windows && !row.hasTokens();
        const bool codexSeen =
            kind == MeterProvider::codex && std::ranges::any_of(members, [](const UsageDirSignals& member) {
                return member.cacheState == ReadState::present;
            });
        if (codexSeen || !empty)
            rows.push_back(std::move(row));
    }
    std::ranges::stable_sort(rows, {}, [](const AccountMeter& row) { return label(row); });
    return rows;
}

} // namespace vidav::AccountUsageReader
