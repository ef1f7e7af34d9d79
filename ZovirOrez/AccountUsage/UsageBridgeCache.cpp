#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"

#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/Digest.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace vidav::UsageBridgeCache {
namespace {

using AccountUsageParser::millisecondsSince1970;
using AccountUsageParser::secondsSince1970;

std::optional<std::string> textMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool isLive(const std::optional<RateWindow>& window, TimePoint now) {
    return window && window->resetsAt > now;
}

RateWindows liveWindows(const RateWindows& windows, TimePoint now) {
    return {isLive(windows.fiveHour, now) ? windows.fiveHour : std::nullopt,
            isLive(windows.sevenDay, now) ? windows.sevenDay : std::nullopt};
}

std::optional<RateWindow> mergedWindow(const std::optional<RateWindow>& stored,
                                       const std::optional<TimePoint>& observedAt,
                                       const std::optional<RateWindow>& incoming, TimePoint now) {
    const std::optional<RateWindow> existing = isLive(stored, now) ? stored : std::nullopt;
    const std::optional<RateWindow> reported = isLive(incoming, now) ? incoming : std::nullopt;
    if (!existing)
        return reported;
    if (!reported)
        return existing;
    if (reported->resetsAt != existing->resetsAt)
        return reported->resetsAt > existing->resetsAt ? reported : existing;
    if (reported->usedPercentage >= existing->usedPercentage)
        return reported;
    if (observedAt && now - *observedAt > carriedMaximumWindow)
        return reported;
    return existing;
}

/// One window of the status-line payload.
std::optional<RateWindow> payloadWindow(const JSONValue* value, std::int64_t windowMinutes) {
    if (value == nullptr || !value->is_object())
        return std::nullopt;
    const JSONValue* used = jsonMember(*value, "used_percentage");
    const JSONValue* resets = jsonMember(*value, "resets_at");
    if (used == nullptr || !used->is_number() || resets == nullptr || !resets->is_number())
        return std::nullopt;
    const auto usedPercentage = AccountUsageParser::roundedInteger(used->get<double>());
    const auto resetSeconds = AccountUsageParser::roundedInteger(resets->get<double>());
    if (!usedPercentage || !resetSeconds)
        return std::nullopt;
    const auto resetsAt = AccountUsageParser::timeFromSeconds(static_cast<double>(*resetSeconds));
    if (!resetsAt)
        return std::nullopt;
    return RateWindow{*usedPercentage, *resetsAt, windowMinutes};
}

/// The (account, store account) pair of a session's new entry. While a session's seven-day reset stays
/// where it was, its usage keeps counting for the account it began with, even after the folder's identity
/// file names another account (a login in another terminal); the entry then records both.
std::pair<std::optional<std::string>, std::optional<std::string>>
entryStamp(const SessionReading* previous, const RateWindows& incoming,
           const std::optional<std::string>& identity) {
    if (!identity) {
        if (previous == nullptr)
            return {};
        return {previous->accountUuid, previous->storeAccountUuid};
    }
    const bool held = previous != nullptr && previous->accountUuid && *previous->accountUuid != *identity &&
                      incoming.sevenDay && previous->windows.sevenDay &&
                      std::chrono::abs(incoming.sevenDay->resetsAt - previous->windows.sevenDay->resetsAt) <
                          std::chrono::seconds(60);
    if (held)
        return {previous->accountUuid, identity};
    return {identity, std::nullopt};
}

JSONValue encodeWindow(const RateWindow& window, const std::optional<TimePoint>& observedAt) {
    JSONValue object = JSONValue::object();
    if (observedAt)
        object["observedAtMs"] = millisecondsSince1970(*observedAt);
    object["resetsAt"] = secondsSince1970(window.resetsAt);
    object["usedPercentage"] = window.usedPercentage;
    object["windowMinutes"] = window.windowMinutes;
    return object;
}

/// The whole file. Keys are inserted in sorted order, which the ordered object keeps when printing.
std::optional<std::string> encode(const RateWindows& windows, std::string_view dir, TimePoint fetchedAt,
                                  const std::optional<std::string>& accountUuid,
                                  const WindowObservations& observed,
                                  const std::vector<SessionReading>& entries) {
    JSONValue file = JSONValue::object();
    if (accountUuid && !accountUuid->empty())
        file["accountUuid"] = *accountUuid;
    file["dir"] = std::string(dir);
    file["fetchedAtMs"] = millisecondsSince1970(fetchedAt);
    if (windows.fiveHour)
        file["fiveHour"] = encodeWindow(*windows.fiveHour, observed.fiveHour);
    file["schema"] = schemaVersion;
    if (!entries.empty()) {
        std::vector<const SessionReading*> ordered;
        for (const SessionReading& entry : entries)
            ordered.push_back(&entry);
        std::ranges::stable_sort(ordered, {}, &SessionReading::sessionId);
        JSONValue sessionsObject = JSONValue::object();
        for (const SessionReading* entry : ordered) {
            JSONValue object = JSONValue::object();
            if (entry->accountUuid && !entry->accountUuid->empty())
                object["accountUuid"] = *entry->accountUuid;
            object["fetchedAtMs"] = millisecondsSince1970(entry->fetchedAt);
            if (entry->windows.fiveHour)
                object["fiveHour"] = encodeWindow(*entry->windows.fiveHour, std::nullopt);
            if (entry->windows.sevenDay)
                object["sevenDay"] = encodeWindow(*entry->windows.sevenDay, std::nullopt);
            if (entry->accountUuid && entry->storeAccountUuid && !entry->storeAccountUuid->empty() &&
                *entry->storeAccountUuid != *entry->accountUuid)
                object["storeAccountUuid"] = *entry->storeAccountUuid;
            sessionsObject[entry->sessionId] = std::move(object);
        }
        file["sessions"] = std::move(sessionsObject);
    }
    if (windows.sevenDay)
        file["sevenDay"] = encodeWindow(*windows.sevenDay, observed.sevenDay);
    file["writer"] = std::string(writerTag);
    return compactJSON(file);
}

/// Creates `folder` and every missing folder above it with mode 0700; existing folders keep their modes.
void makeFolders(const std::string& folder) {
    if (folder.empty() || ::mkdir(folder.c_str(), 0700) == 0 || errno != ENOENT)
        return;
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    makeFolders(folder.substr(0, slash));
    ::mkdir(folder.c_str(), 0700);
}

/// The exclusive lock of a cache file's lock file, held until destruction. Another bridge's read-merge-write
/// of the same file in between would be overwritten by this one's, and its session's entry lost.
class WriterLock {
public:
    /// Absent when the lock file cannot be opened or another writer holds it past `wait`.
    static std::optional<WriterLock> take(const std::string& cachePath, std::chrono::milliseconds wait) {
        const std::string lockPath = cachePath + std::string(lockSuffix);
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0)
            return std::nullopt;
        // flock waits without a bound; a writer that hangs must not hang every status line after it.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return std::nullopt;
            }
            const timespec pause{0, 2'000'000};
            ::nanosleep(&pause, nullptr);
        }
        return WriterLock(fd);
    }

    WriterLock(WriterLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    WriterLock& operator=(WriterLock&&) = delete;
    ~WriterLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }

private:
    explicit WriterLock(int fd) : fd_(fd) {}
    int fd_;
};

std::optional<TimePoint> observedAt(const JSONValue& object, std::string_view window) {
    const JSONValue* value = jsonMember(object, window);
    if (value == nullptr)
        return std::nullopt;
    const JSONValue* milliseconds = jsonMember(*value, "observedAtMs");
    if (milliseconds == nullptr || !milliseconds->is_number())
        return std::nullopt;
    return AccountUsageParser::timeFromSeconds(milliseconds->get<double>() / 1000);
}

} // namespace

std::string directory(std::string_view homeDir) {
    return precomposed(homeDir) + "/.vidav/usage";
}

std::string key(std::string_view configDir) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    const SHA256Digest digest = sha256(precomposed(configDir));
    std::string hex;
    hex.reserve(16);
    for (std::size_t index = 0; index < 8; ++index) {
        hex.push_back(hexDigits[digest[index] >> 4]);
        hex.push_back(hexDigits[digest[index] & 0x0F]);
    }
    return hex;
}

std::string path(std::string_view configDir, std::string_view homeDir) {
    return directory(homeDir) + "/" + key(configDir) + ".json";
}

std::optional<std::string> readCacheFile(const std::string& path) {
    return readSmallRegularFile(path, maxFileBytes);
}

std::vector<std::string> listCacheDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(folder);
    return names;
}

std::vector<SessionReading> sessions(const JSONValue* object) {
    std::vector<SessionReading> readings;
    if (object == nullptr)
        return readings;
    const JSONValue* entries = jsonMember(*object, "sessions");
    if (entries == nullptr || !entries->is_object())
        return readings;
    for (const auto& [sessionId, value] : entries->items()) {
        const auto limits = AccountUsageParser::parseLimitsObject(value);
        if (!limits)
            continue;
        readings.push_back(SessionReading{sessionId, limits->windows, limits->fetchedAt,
                                          textMember(value, "accountUuid"),
                                          textMember(value, "storeAccountUuid")});
    }
    std::ranges::stable_sort(readings, {}, &SessionReading::sessionId);
    return readings;
}

namespace {

/// A file's Reading with `dir` as given, or absent when it is no limits object.
std::optional<Reading> parseReading(const std::string& bytes, std::string dir, const JSONValue** parsedOut,
                                    std::optional<JSONValue>& holder) {
    auto parsed = parseJSON(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    holder = std::move(*parsed);
    const auto limits = AccountUsageParser::parseLimitsObject(*holder);
    if (!limits)
        return std::nullopt;
    if (parsedOut != nullptr)
        *parsedOut = &*holder;
    return Reading{std::move(dir), limits->windows, limits->fetchedAt, textMember(*holder, "accountUuid"),
                   sessions(&*holder)};
}

} // namespace

std::optional<Reading> readDetailed(std::string_view configDir, std::string_view homeDir,
                                    const ReadFile& readFile) {
    const auto bytes = readFile(path(configDir, homeDir));
    if (!bytes)
        return std::nullopt;
    std::optional<JSONValue> holder;
    return parseReading(*bytes, precomposed(configDir), nullptr, holder);
}

std::optional<AccountUsageParser::LimitsReading> read(std::string_view configDir, std::string_view homeDir,
                                                      const ReadFile& readFile) {
    auto reading = readDetailed(configDir, homeDir, readFile);
    if (!reading)
        return std::nullopt;
    return AccountUsageParser::LimitsReading{reading->windows, reading->fetchedAt};
}

std::map<std::string, Reading> orphanCaches(std::string_view homeDir, const ListDirectory& listDir,
                                            const ReadFile& readFile) {
    std::map<std::string, Reading> caches;
    const std::string folder = directory(homeDir);
    for (const std::string& name : listDir(folder)) {
        if (!name.ends_with(".json") || name.starts_with(stashPrefix))
            continue;
        const auto bytes = readFile(folder + "/" + name);
        if (!bytes)
            continue;
        std::optional<JSONValue> holder;
        const JSONValue* object = nullptr;
        auto reading = parseReading(*bytes, std::string(), &object, holder);
        if (!reading)
            continue;
        const auto dir = textMember(*object, "dir");
        if (!dir || dir->empty())
            continue;
        reading->dir = precomposed(*dir);
        const auto present = caches.find(reading->dir);
        if (present == caches.end())
            caches.emplace(reading->dir, std::move(*reading));
        else if (reading->fetchedAt > present->second.fetchedAt)
            present->second = std::move(*reading);
    }
    return caches;
}

std::optional<RateWindows> parseStatusLinePayload(std::string_view payload) {
    const auto parsed = parseJSON(payload);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const JSONValue* limits = jsonMember(*parsed, "rate_limits");
    if (limits == nullptr || !limits->is_object())
        return std::nullopt;
    RateWindows windows{payloadWindow(jsonMember(*limits, "five_hour"), fiveHourWindowMinutes),
                        payloadWindow(jsonMember(*limits, "seven_day"), sevenDayWindowMinutes)};
    if (!windows.fiveHour && !windows.sevenDay)
        return std::nullopt;
    return windows;
}

RateWindows merged(const std::optional<RateWindows>& existing,
                   const std::optional<WindowObservations>& existingObservedAt, const RateWindows& incoming,
                   TimePoint now) {
    const RateWindows stored = existing.value_or(RateWindows{});
    const WindowObservations observed = existingObservedAt.value_or(WindowObservations{});
    return {mergedWindow(stored.fiveHour, observed.fiveHour, incoming.fiveHour, now),
            mergedWindow(stored.sevenDay, observed.sevenDay, incoming.sevenDay, now)};
}

RateWindows merged(const std::optional<RateWindows>& existing, const RateWindows& incoming, TimePoint now) {
    return merged(existing, std::nullopt, incoming, now);
}

std::vector<SessionReading> pruned(std::vector<SessionReading> stored, std::optional<SessionReading> adding,
                                   TimePoint now) {
    // By id, the later of two entries winning, in first-seen order.
    std::vector<SessionReading> entries;
    std::map<std::string, std::size_t> indexById;
    auto put = [&](SessionReading entry) {
        const auto [found, inserted] = indexById.try_emplace(entry.sessionId, entries.size());
        if (inserted)
            entries.push_back(std::move(entry));
        else
            entries[found->second] = std::move(entry);
    };
    for (SessionReading& entry : stored)
        put(std::move(entry));
    if (adding)
        put(std::move(*adding));

    std::vector<SessionReading> kept;
    for (SessionReading& entry : entries) {
        entry.windows = liveWindows(entry.windows, now);
        if (!entry.windows.fiveHour && !entry.windows.sevenDay)
            continue;
        if (now - entry.fetchedAt > sessionRetention)
            continue;
        kept.push_back(std::move(entry));
    }
    std::ranges::stable_sort(kept, std::ranges::greater{}, &SessionReading::fetchedAt);
    if (kept.size() > maxSessions)
        kept.resize(maxSessions);
    std::ranges::sort(kept, {}, &SessionReading::sessionId);
    return kept;
}

bool write(std::string_view payload, std::string_view configDir, std::string_view homeDir, TimePoint now,
           const std::optional<std::string>& accountUuid, const std::optional<std::string>& sessionId,
           std::chrono::milliseconds waitForLock) {
    const auto incoming = parseStatusLinePayload(payload);
    if (!incoming)
        return false;
    const std::string dir = precomposed(configDir);
    const std::string filePath = path(dir, homeDir);
    // A report with nothing live adds nothing to a file that is not there: no folder, no lock file for it.
    const RateWindows incomingLive = liveWindows(*incoming, now);
    struct stat existing {};
    if (!incomingLive.fiveHour && !incomingLive.sevenDay && ::lstat(filePath.c_str(), &existing) != 0)
        return false;
    makeFolders(filePath.substr(0, filePath.find_last_of('/')));
    const auto lock = WriterLock::take(filePath, waitForLock);
    if (!lock)
        return false;

    std::optional<RateWindows> storedWindows;
    std::optional<WindowObservations> storedObservations;
    std::vector<SessionReading> storedSessions;
    if (const auto bytes = readCacheFile(filePath)) {
        if (auto parsed = parseJSON(*bytes); parsed && parsed->is_object()) {
            storedSessions = sessions(&*parsed);
            const auto storedAccount = textMember(*parsed, "accountUuid");
            // A folder that changed account starts again from the report; its sessions stay.
            const bool accountChanged = storedAccount && accountUuid && *accountUuid != *storedAccount;
            if (!accountChanged) {
                if (const auto limits = AccountUsageParser::parseLimitsObject(*parsed))
                    storedWindows = limits->windows;
                storedObservations =
                    WindowObservations{observedAt(*parsed, "fiveHour"), observedAt(*parsed, "sevenDay")};
            }
        }
    }

    const RateWindows windows = merged(storedWindows, storedObservations, *incoming, now);
    if (!windows.fiveHour && !windows.sevenDay)
        return false;
    const WindowObservations stored = storedObservations.value_or(WindowObservations{});
    const WindowObservations observed{
        windows.fiveHour == incoming->fiveHour ? now : stored.fiveHour.value_or(now),
        windows.sevenDay == incoming->sevenDay ? now : stored.sevenDay.value_or(now),
    };

    std::optional<SessionReading> entry;
    if (sessionId) {
        const auto previous = std::ranges::find(storedSessions, *sessionId, &SessionReading::sessionId);
        const RateWindows live = liveWindows(*incoming, now);
        auto [account, storeAccount] =
            entryStamp(previous == storedSessions.end() ? nullptr : &*previous, live, accountUuid);
        entry = SessionReading{*sessionId, live, now, std::move(account), std::move(storeAccount)};
    }
    const std::vector<SessionReading> entries = pruned(std::move(storedSessions), std::move(entry), now);

    const auto contents = encode(windows, dir, now, accountUuid, observed, entries);
    if (!contents)
        return false;
    return writeFileAtomically(filePath, *contents, 0600).has_value();
}

} // namespace vidav::UsageBridgeCache
