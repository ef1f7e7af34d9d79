#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"

#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/Support/ByteSearch.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONMemberSelection.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

namespace vidav::ClaudeUsageScanner {

namespace {

/// The names of a folder's entries, sorted so that ties between transcripts go the same way every scan;
/// empty when it cannot be listed.
std::vector<std::string> listNames(const std::string& path) {
    std::vector<std::string> names = UsageBridgeCache::listCacheDirectory(path);
    std::ranges::sort(names);
    return names;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TimePoint modificationTime(const struct stat& info) {
    return TimePoint{std::chrono::duration_cast<Duration>(std::chrono::seconds{info.st_mtim.tv_sec} +
                                                          std::chrono::nanoseconds{info.st_mtim.tv_nsec})};
}

// A count of tokens as a transcript gives it; 0 for anything else, a negative or implausibly large number
// too (more than a double holds exactly: no reply is that long, and sums of such would overflow).
std::int64_t wholeNumber(const JSONValue& usage, std::string_view key) {
    constexpr std::int64_t largestCount = std::int64_t{1} << 53;
    const JSONValue* value = jsonMember(usage, key);
    if (value == nullptr)
        return 0;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(largestCount) ? 0 : static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        return number < 0 || number > largestCount ? 0 : number;
    }
    return 0;
}

// The members of a reply that its count is read from: the rest of the line is checked and not built.
constexpr JSONMemberSelection usageMembers[] = {
    {"input_tokens"}, {"output_tokens"}, {"cache_creation_input_tokens"}, {"cache_read_input_tokens"}};
constexpr JSONMemberSelection messageMembers[] = {{"id"}, {"usage", usageMembers}};
constexpr JSONMemberSelection replyMembers[] = {{"type"}, {"timestamp"}, {"message", messageMembers}};

/// Whether the line names both an assistant and a usage, as every reply with a count does: the few lines
/// that do are parsed, the rest passed over. The search stops only where a marker's inner bytes stand, where
/// one led by the quote would stop at every one of a JSON line's many quotes.
bool mayHoldUsage(std::string_view line) {
    return findBytes(line, "\"assistant\"") != std::string_view::npos &&
           findBytes(line, "\"usage\"") != std::string_view::npos;
}

/// Counts one complete line (its line feed already cut off).
void countLine(std::string_view line, FileEntry& entry) {
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // The markers first: most lines are no reply, and their bytes need no check.
    if (line.empty() || !mayHoldUsage(line) || !isValidUTF8(line))
        return;
    auto parsed = parseAssistantUsage(line);
    if (!parsed || !entry.seenIds.insert(parsed->messageId).second)
        return;
    entry.entries.push_back({parsed->timestamp, parsed->usage});
}

} // namespace

TimePoint localDayStart(TimePoint now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        return now;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t start = std::mktime(&local);
    if (start == static_cast<std::time_t>(-1))
        return now;
    return std::chrono::system_clock::from_time_t(start);
}

void consumeNewLines(const std::string& path, FileEntry& entry) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    std::uint64_t offset = entry.consumedBytes;
    std::uint64_t lastLineEnd = entry.consumedBytes;
    bool skipping = entry.skippingLongLine;
    std::string pending; // the start of a line whose line feed has not come yet
    std::array<char, chunkBytes> chunk{};
    for (;;) {
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
        if (got <= 0) // a read that fails mid-file ends this read like the file's end
            break;
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos;
             feed = bytes.find('\n', start)) {
            if (skipping)
                skipping = false;
            else if (pending.empty())
                countLine(bytes.substr(start, feed - start), entry);
            else {
                pending.append(bytes.substr(start, feed - start));
                countLine(pending, entry);
            }
            pending.clear();
            start = feed + 1;
            lastLineEnd = offset + feed + 1;
        }
        if (!skipping) {
            pending.append(bytes.substr(start));
            if (pending.size() > maxLineBytes) {
                skipping = true;
                std::string().swap(pending);
            }
        }
        offset += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    // The start of a line still being written is read again next time; a line being skipped is not.
    entry.skippingLongLine = skipping;
    entry.consumedBytes = skipping ? offset : lastLineEnd;
}

Snapshot scan(const std::string& claudeHome, TimePoint now, FileCache& cache, const DayStart& dayStart) {
    const TimePoint fiveHourStart = now - fiveHours;
    const TimePoint dayBegins = dayStart ? dayStart(now) : localDayStart(now);
    const TimePoint horizon = std::min(dayBegins, now - twelveHours);

    Snapshot snapshot;
    snapshot.scannedAt = now;
    std::map<std::string, std::pair<std::string, TimePoint>> newest; // session id → (path, modified)
    std::set<std::string> live;

    const std::string projects = claudeHome + "/projects";
    for (const std::string& project : listNames(projects)) {
        const std::string folder = projects + "/" + project;
        if (!isDirectory(folder))
            continue;
        for (const std::string& name : listNames(folder)) {
            if (!name.ends_with(".jsonl"))
                continue;
            const std::string path = folder + "/" + name;
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            const TimePoint modified = modificationTime(info);
            const std::string sessionId = name.substr(0, name.size() - 6);
            const auto known = newest.find(sessionId);
            if (known == newest.end() || known->second.second < modified)
                newest[sessionId] = {path, modified};
            if (modified < horizon)
                continue;
            live.insert(path);
            const auto size = static_cast<std::uint64_t>(info.st_size);
            const auto device = static_cast<std::uint64_t>(info.st_dev);
            const auto inode = static_cast<std::uint64_t>(info.st_ino);

            FileEntry entry;
            const auto cached = cache.files.find(path);
            // A shorter file, or another file put in its place, is read again from its start.
            const bool sameFile = cached != cache.files.end() && size >= cached->second.consumedBytes &&
                                  cached->second.device == device && cached->second.inode == inode;
            if (sameFile)
                entry = std::move(cached->second);
            entry.device = device;
            entry.inode = inode;
            if (entry.consumedBytes < size)
                consumeNewLines(path, entry);
            std::erase_if(entry.entries,
                          [&](const CachedMessage& message) { return message.timestamp < horizon; });
            cache.files[path] = std::move(entry);
        }
    }
    std::erase_if(cache.files, [&](const auto& file) { return !live.contains(file.first); });

    for (const auto& [path, entry] : cache.files)
        for (const CachedMessage& message : entry.entries) {
            if (message.timestamp > now)
                continue; // counted once now has passed it
            if (message.timestamp >= fiveHourStart)
                snapshot.last5h += message.usage;
            if (message.timestamp >= dayBegins)
                snapshot.today += message.usage;
            const auto hours =
                std::chrono::duration_cast<std::chrono::hours>(now - message.timestamp).count();
            if (hours < static_cast<std::int64_t>(sparklineHours)) {
                std::int64_t& bucket =
                    snapshot.hourlyOutputTokens[sparklineHours - 1 - static_cast<std::size_t>(hours)];
                bucket = saturatingSum(bucket, message.usage.outputTokens);
            }
        }
    for (auto& [sessionId, pair] : newest)
        snapshot.transcripts.emplace(sessionId, std::move(pair.first));
    return snapshot;
}

Snapshot scan(const std::string& claudeHome, TimePoint now, const DayStart& dayStart) {
    FileCache cache;
    return scan(claudeHome, now, cache, dayStart);
}

std::optional<AssistantUsage> parseAssistantUsage(std::string_view line) {
    if (!mayHoldUsage(line))
        return std::nullopt;
    const auto json = parseJSONMembersQuietly(line, replyMembers);
    if (!json || !json->is_object())
        return std::nullopt;
    const JSONValue* type = jsonMember(*json, "type");
    if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != "assistant")
        return std::nullopt;
    const JSONValue* stamp = jsonMember(*json, "timestamp");
    if (stamp == nullptr || !stamp->is_string())
        return std::nullopt;
    const auto timestamp = parseISO8601(stamp->get_ref<const std::string&>());
    if (!timestamp)
        return std::nullopt;
    const JSONValue* message = jsonMember(*json, "message");
    if (message == nullptr || !message->is_object())
        return std::nullopt;
    const JSONValue* id = jsonMember(*message, "id");
    const JSONValue* usage = jsonMember(*message, "usage");
    if (id == nullptr || !id->is_string() || usage == nullptr || !usage->is_object())
        return std::nullopt;
    AssistantUsage result{*timestamp, id->get<std::string>(), {}};
    result.usage.inputTokens = wholeNumber(*usage, "input_tokens");
    result.usage.outputTokens = wholeNumber(*usage, "output_tokens");
    result.usage.cacheCreationTokens = wholeNumber(*usage, "cache_creation_input_tokens");
    result.usage.cacheReadTokens = wholeNumber(*usage, "cache_read_input_tokens");
    result.usage.messageCount = 1;
    return result;
}

std::string formatTokens(std::int64_t count) {
    if (count <= 999)
        return std::to_string(count);
    const auto value = static_cast<double>(count);
    double scaled = value / 1e9;
    char unit = 'B';
    if (value / 1e3 < 999.95) {
        scaled = value / 1e3;
        unit = 'K';
    } else if (value / 1e6 < 999.95) {
        scaled = value / 1e6;
        unit = 'M';
    }
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), scaled, std::chars_format::fixed, 1);
    std::string text(buffer.data(), written.ptr);
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    text.push_back(unit);
    return text;
}

} // namespace vidav::ClaudeUsageScanner
