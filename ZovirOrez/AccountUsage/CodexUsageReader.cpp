#include "ZovirOrez/AccountUsage/CodexUsageReader.h"

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

namespace vidav::CodexUsageReader {
namespace {

constexpr std::string_view rolloutPrefix = "rollout-";
constexpr std::string_view rolloutSuffix = ".jsonl";
constexpr std::size_t uuidLength = 36;

std::optional<std::int64_t> integerMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return AccountUsageParser::roundedInteger(value->get<double>());
}

const JSONValue* objectMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

bool hasText(const JSONValue& object, std::string_view key, std::string_view text) {
    const JSONValue* value = jsonMember(object, key);
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

/// The limits of one line, when it is a token-count event that carries a window of either length.
std::optional<TailLimits> lineLimits(std::string_view line, TimePoint fallbackFetchedAt) {
    // Only token-count events carry limits; most lines of a tail are far larger and need no parse.
    if (line.find("token_count") == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> repaired;
    if (!isValidUTF8(line))
        line = *(repaired = repairedUTF8(line));
    const auto record = parseJSONQuietly(line);
    if (!record || !record->is_object() || !hasText(*record, "type", "event_msg"))
        return std::nullopt;
    const JSONValue* payload = objectMember(*record, "payload");
    if (payload == nullptr || !hasText(*payload, "type", "token_count"))
        return std::nullopt;
    const JSONValue* limits = objectMember(*payload, "rate_limits");
    if (limits == nullptr)
        return std::nullopt;
    if (const JSONValue* limitId = jsonMember(*limits, "limit_id");
        limitId != nullptr && limitId->is_string() && limitId->get_ref<const std::string&>() != "codex")
        return std::nullopt;
    RateWindows windows;
    for (const std::string_view key : {"primary", "secondary"}) {
        const auto decoded = window(jsonMember(*limits, key));
        if (!decoded)
            continue;
        if (decoded->minutes == 10080 && !windows.sevenDay)
            windows.sevenDay = decoded->window;
        else if (decoded->minutes == 300 && !windows.fiveHour)
            windows.fiveHour = decoded->window;
    }
    if (!windows.fiveHour && !windows.sevenDay)
        return std::nullopt;
    TimePoint fetchedAt = fallbackFetchedAt;
    if (const JSONValue* stamp = jsonMember(*record, "timestamp"); stamp != nullptr && stamp->is_string())
        fetchedAt = parseISO8601(stamp->get_ref<const std::string&>()).value_or(fallbackFetchedAt);
    std::optional<std::string> plan;
    if (const JSONValue* value = jsonMember(*limits, "plan_type"); value != nullptr && value->is_string())
        plan = value->get<std::string>();
    return TailLimits{windows, fetchedAt, std::move(plan)};
}

} // namespace

std::optional<std::string> sessionId(std::string_view rolloutPath) {
    const auto slash = rolloutPath.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? rolloutPath : rolloutPath.substr(slash + 1);
    if (!name.starts_with(rolloutPrefix) || !name.ends_with(rolloutSuffix))
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - rolloutSuffix.size());
    if (stem.size() < rolloutPrefix.size() + uuidLength)
        return std::nullopt;
    const std::string_view uuid = stem.substr(stem.size() - uuidLength);
    if (!isUUIDText(uuid))
        return std::nullopt;
    std::string lower(uuid);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::vector<Rollout> inWindow(const std::vector<Rollout>& rollouts, TimePoint now) {
    std::vector<Rollout> kept;
    std::ranges::copy_if(rollouts, std::back_inserter(kept),
                         [&](const Rollout& rollout) { return now - rollout.modifiedAt <= scanWindow; });
    return kept;
}

std::optional<DecodedWindow> window(const JSONValue* value) {
    if (value == nullptr || !value->is_object())
        return std::nullopt;
    const auto minutes = integerMember(*value, "window_minutes");
    const auto used = integerMember(*value, "used_percent");
    const JSONValue* resets = jsonMember(*value, "resets_at");
    if (!minutes || !used || resets == nullptr || !resets->is_number())
        return std::nullopt;
    const double seconds = resets->get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e12)
        return std::nullopt;
    const auto resetsAt = AccountUsageParser::timeFromSeconds(std::round(seconds));
    if (!resetsAt)
        return std::nullopt;
    return DecodedWindow{*minutes, RateWindow{*used, *resetsAt, *minutes}};
}

std::optional<TailLimits> parseTail(std::string_view tail, TimePoint fallbackFetchedAt) {
    std::size_t end = tail.size();
    while (end > 0) {
        const auto feed = tail.rfind('\n', end - 1);
        const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
        if (start < end)
            if (auto limits = lineLimits(tail.substr(start, end - start), fallbackFetchedAt))
                return limits;
        if (feed == std::string_view::npos)
            break;
        end = feed;
    }
    return std::nullopt;
}

std::vector<Reading> readings(const std::string& home, TimePoint now, const ListRollouts& listRollouts,
                              const ReadTail& readTail) {
    std::vector<Reading> found;
    for (const Rollout& rollout : inWindow(listRollouts(home), now)) {
        auto id = sessionId(rollout.path);
        if (!id)
            continue;
        const auto tail = readTail(rollout.path, tailBytes);
        if (!tail)
            continue;
        auto limits = parseTail(*tail, rollout.modifiedAt);
        if (!limits)
            continue;
        found.push_back({std::move(*id), limits->windows, limits->fetchedAt, std::move(limits->planRaw)});
    }
    std::ranges::stable_sort(found, {}, &Reading::sessionId);
    return found;
}

UsageDirSignals signals(const std::string& home, const std::vector<Reading>& readings, int rolloutsSeen) {
    UsageDirSignals signals;
    signals.dir = precomposed(home);
    signals.provider = MeterProvider::codex;
    const Reading* newest = nullptr;
    for (const Reading& reading : readings)
        if (newest == nullptr || reading.fetchedAt > newest->fetchedAt)
            newest = &reading;
    if (newest != nullptr) {
        signals.windows = newest->windows;
        signals.fetchedAt = newest->fetchedAt;
        signals.limitsSource = LimitsSource::codexRollout;
    }
    signals.cacheState = newest == nullptr && rolloutsSeen < 1 ? AccountUsageReader::ReadState::absent
                                                               : AccountUsageReader::ReadState::present;
    for (const Reading& reading : readings)
        signals.readings.push_back({.dir = signals.dir,
                                    .windows = reading.windows,
                                    .fetchedAt = reading.fetchedAt,
                                    .source = LimitsSource::codexRollout,
                                    .sessionId = reading.sessionId,
                                    .accountHint = signals.dir,
                                    .planRaw = reading.planRaw});
    return signals;
}

} // namespace vidav::CodexUsageReader
