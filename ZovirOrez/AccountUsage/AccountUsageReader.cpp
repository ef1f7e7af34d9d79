#include "ZovirOrez/AccountUsage/AccountUsageReader.h"

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/MeterAssembly.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace vidav::AccountUsageReader {
namespace {

struct Candidate {
    RateWindows windows;
    TimePoint fetchedAt;
    LimitsSource source;
};

/// The identity file's state and account: the home's ".claude.json" serves the default folder before the
/// folder's own.
void readIdentity(UsageDirSignals& signals, bool isDefault, const std::string& homeDir,
                  const UsageBridgeCache::ReadFile& readFile) {
    std::optional<std::string> bytes;
    if (isDefault)
        bytes = readFile(homeDir + "/.claude.json");
    if (!bytes)
        bytes = readFile(signals.dir + "/.claude.json");
    if (!bytes)
        return;
    const auto parsed = AccountUsageParser::parseIdentity(*bytes);
    if (const auto* identity = std::get_if<AccountIdentity>(&parsed)) {
        signals.identity = *identity;
        signals.identityState = ReadState::present;
    } else if (std::holds_alternative<AccountUsageParser::LoggedOut>(parsed)) {
        signals.identityState = ReadState::loggedOut;
    } else {
        signals.identityState = ReadState::unreadable;
    }
}

} // namespace

std::optional<std::string> readUsageFile(const std::string& path) {
    return readSmallRegularFile(path, AccountUsageParser::maxIdentityFileBytes);
}

UsageDirSignals readDir(const std::string& dir, const std::string& homeDir,
                        const UsageBridgeCache::ReadFile& readFile) {
    UsageDirSignals signals;
    signals.dir = precomposed(dir);
    const std::string home = precomposed(homeDir);
    readIdentity(signals, signals.dir == home + "/.claude", home, readFile);

    std::vector<Candidate> candidates;
    ReadState limitsState = ReadState::absent;
    if (const auto bytes = readFile(signals.dir + "/herdr-usagebar/claude-limits-latest.json")) {
        const auto parsed = parseJSON(*bytes);
        const auto limits = parsed ? AccountUsageParser::parseLimitsObject(*parsed)
                                   : std::optional<AccountUsageParser::LimitsReading>{};
        if (limits) {
            candidates.push_back({limits->windows, limits->fetchedAt, LimitsSource::herdr});
            signals.readings.push_back({.dir = signals.dir,
                                        .windows = limits->windows,
                                        .fetchedAt = limits->fetchedAt,
                                        .source = LimitsSource::herdr});
        } else {
            limitsState = ReadState::unreadable;
        }
    }

    if (const auto cache = UsageBridgeCache::readDetailed(signals.dir, homeDir, readFile)) {
        // Limits the bridge recorded for another account than the one signed in now are not this folder's.
        const bool accepted =
            !signals.identity || !cache->accountUuid || *cache->accountUuid == signals.identity->accountUuid;
        if (accepted) {
            candidates.push_back({cache->windows, cache->fetchedAt, LimitsSource::quillmereBridge});
            if (cache->sessions.empty())
                signals.readings.push_back({.dir = signals.dir,
                                            .windows = cache->windows,
                                            .fetchedAt = cache->fetchedAt,
                                            .source = LimitsSource::quillmereBridge,
                                            .accountHint = cache->accountUuid});
        }
        for (const UsageBridgeCache::SessionReading& session : cache->sessions)
            signals.readings.push_back({.dir = signals.dir,
                                        .windows = session.windows,
                                        .fetchedAt = session.fetchedAt,
                                        .source = LimitsSource::quillmereBridge,
                                        .sessionId = session.sessionId,
                                        .accountHint = session.accountUuid,
                                        .accountHeld = session.isHeldAcrossLogin()});
    }

    const Candidate* chosen = nullptr;
    for (const Candidate& candidate : candidates)
        if (chosen == nullptr || candidate.fetchedAt > chosen->fetchedAt ||
            (candidate.fetchedAt == chosen->fetchedAt && chosen->source == LimitsSource::herdr &&
             candidate.source == LimitsSource::quillmereBridge))
            chosen = &candidate;
    if (chosen != nullptr) {
        signals.windows = chosen->windows;
        signals.fetchedAt = chosen->fetchedAt;
        signals.limitsSource = chosen->source;
        signals.cacheState = ReadState::present;
    } else {
        signals.cacheState = limitsState;
    }
    return signals;
}

std::vector<UsageDirSignals> reconcile(const std::vector<UsageDirSignals>& fresh,
                                       const std::vector<UsageDirSignals>& previous,
                                       std::optional<TimePoint> now) {
    std::map<std::string, const UsageDirSignals*> byDir;
    for (const UsageDirSignals& entry : previous)
        byDir.insert_or_assign(entry.dir, &entry);
    std::vector<UsageDirSignals> result;
    result.reserve(fresh.size());
    for (const UsageDirSignals& entry : fresh) {
        const auto found = byDir.find(entry.dir);
        if (found == byDir.end() || entry.identityState == ReadState::loggedOut) {
            result.push_back(entry);
            continue;
        }
        const UsageDirSignals& before = *found->second;
        UsageDirSignals out = entry;
        const bool signedOutBefore = before.identityState == ReadState::loggedOut;
        const auto takeLimits = [&] {
            out.windows = before.windows;
            out.fetchedAt = before.fetchedAt;
            out.limitsSource = before.limitsSource;
            out.readings = before.readings;
        };
        if (entry.identityState == ReadState::unreadable) {
            if (before.identity)
                out.identity = before.identity;
            if (signedOutBefore)
                out.identityState = ReadState::loggedOut;
        }
        if (entry.cacheState == ReadState::unreadable && !signedOutBefore && before.windows)
            takeLimits();
        const bool clockWentBack =
            now && before.fetchedAt && *before.fetchedAt - *now > AccountUsageConstants::clockSkewTolerance;
        if (!signedOutBefore && !clockWentBack && before.fetchedAt && before.windows &&
            ((!out.fetchedAt && out.cacheState == ReadState::present) ||
             (out.fetchedAt && *out.fetchedAt < *before.fetchedAt))) {
            takeLimits();
            out.cacheState = ReadState::present;
        }

        std::optional<TimePoint> newest;
        for (const UsageReading& reading : out.readings)
            if (!newest || reading.fetchedAt > *newest)
                newest = reading.fetchedAt;
        if (out.readings.empty())
            newest = out.fetchedAt;
        if (newest) {
            std::vector<RateWindows> herdrWindows;
            for (const UsageReading& reading : out.readings)
                if (reading.source == LimitsSource::herdr)
                    herdrWindows.push_back(reading.windows);
            for (const UsageReading& reading : before.readings) {
                if (reading.source != LimitsSource::herdr ||
                    std::ranges::find(herdrWindows, reading.windows) != herdrWindows.end() ||
                    *newest - reading.fetchedAt > AccountUsageConstants::staleAfter)
                    continue;
                out.readings.push_back(reading);
                herdrWindows.push_back(reading.windows);
            }
        }
        result.push_back(std::move(out));
    }
    return result;
}

std::vector<AccountMeter> current(const std::vector<AccountMeter>& meters, TimePoint now) {
    std::vector<AccountMeter> fresh;
    std::ranges::copy_if(meters, std::back_inserter(fresh),
                         [&](const AccountMeter& meter) { return meter.isCurrent(now); });
    return fresh;
}

double pressure(const AccountMeter& meter, TimePoint now) {
    const auto share = [&](const std::optional<RateWindow>& window) {
        if (!window || window->resetsAt <= now)
            return 0.0;
        return static_cast<double>(std::clamp<std::int64_t>(window->usedPercentage, 0, 100)) / 100;
    };
    if (!meter.windows)
        return 0;
    return std::max(share(meter.windows->fiveHour), share(meter.windows->sevenDay));
}

std::vector<AccountMeter> capped(const std::vector<AccountMeter>& meters, std::size_t limit, TimePoint now) {
    if (meters.size() <= limit)
        return meters;
    std::vector<std::size_t> order(meters.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The header echo's order: higher pressure first, then the smaller key, so the echoed account is
    // always among the rows.
    std::ranges::stable_sort(
        order, [&](std::size_t a, std::size_t b) { return tighter(meters[a], meters[b], now); });
    order.resize(limit);
    std::ranges::sort(order);
    std::vector<AccountMeter> kept;
    for (std::size_t index : order)
        kept.push_back(meters[index]);
    return kept;
}

std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string label(const AccountMeter& meter) {
    if (meter.provider == MeterProvider::codex) {
        const std::string home = lastPathComponent(meter.accountKey);
        return home == ".codex" ? "Codex" : "Codex \u00b7 " + home;
    }
    if (meter.email)
        return meter.email->substr(0, meter.email->find('@'));
    if (meter.accountKey.starts_with('/') || meter.accountKey.size() < 8)
        return lastPathComponent(meter.accountKey);
    return meter.accountKey.substr(0, 8);
}

} // namespace vidav::AccountUsageReader
