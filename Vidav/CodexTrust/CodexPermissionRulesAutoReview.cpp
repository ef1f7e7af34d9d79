// Whether Codex's automatic reviewer decides a permission request, so the application must not hold it: the
// payload's reviewer, else the transcript's latest turn context, else config.toml.
#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace vidav::CodexPermissionRules {

namespace {

constexpr std::size_t kAutoReviewCacheCapacity = 64;

std::string normalisedReviewer(std::string_view reviewer) {
    const std::string trimmedName = trimmed(reviewer);
    std::string_view text = trimmedName;
    while (!text.empty() && (text.front() == '"' || text.front() == '\''))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '"' || text.back() == '\''))
        text.remove_suffix(1);
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

std::optional<std::string> nonBlankString(const JSONValue& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return trimmedNonEmpty(found->get_ref<const std::string&>());
}

std::mutex& autoReviewCacheLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, AutoReviewVerdict>& autoReviewCache() {
    static std::map<std::string, AutoReviewVerdict> cache;
    return cache;
}

} // namespace

std::optional<ReviewerLookup> reviewerLookup(const HookEvent& event, const std::string& codexHome) {
    if (!StatusDriverRouting::isCodexEvent(event))
        return std::nullopt;
    ReviewerLookup lookup;
    if (event.rawJSON.is_object()) {
        lookup.transcriptPath = nonBlankString(event.rawJSON, "transcript_path");
        lookup.payloadReviewer = eventReviewerValue(event.rawJSON);
    }
    lookup.configPath = codexHome + "/config.toml";
    return lookup;
}

std::optional<std::string> eventReviewerValue(const JSONValue& payload) {
    if (!payload.is_object())
        return std::nullopt;
    for (const char* key : {"approvals_reviewer", "approvalsReviewer", "_approvals_reviewer"})
        if (auto reviewer = nonBlankString(payload, key))
            return reviewer;
    return std::nullopt;
}

bool isAutoReviewReviewer(std::string_view reviewer) {
    const std::string name = normalisedReviewer(reviewer);
    return name == "auto_review" || name == "guardian_subagent";
}

std::optional<bool> knownReviewerVerdict(std::string_view reviewer) {
    if (isAutoReviewReviewer(reviewer))
        return true;
    if (normalisedReviewer(reviewer) == "user")
        return false;
    return std::nullopt;
}

bool configEnablesAutoReview(std::string_view text) {
    std::optional<std::string> activeProfile;
    std::optional<std::string> topReviewer;
    std::map<std::string, std::string> profileReviewers;
    std::optional<std::string> table;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\n\r", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        const std::string stripped = stripTomlComment(raw);
        const std::string line = trimmed(stripped);
        if (line.empty())
            continue;
        if (auto name = tomlTableName(line)) {
            table = std::move(*name);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string key = trimmed(std::string_view(line).substr(0, equals));
        const std::string value = tomlScalarString(std::string_view(line).substr(equals + 1));
        if (!table) {
            if (key == "profile")
                activeProfile = value;
            else if (key == "approvals_reviewer")
                topReviewer = value;
        } else if (table->starts_with("profiles.")) {
            const std::string profile = tomlScalarString(std::string_view(*table).substr(9));
            if (!profile.empty() && key == "approvals_reviewer")
                profileReviewers[profile] = value;
        }
    }
    if (activeProfile)
        if (const auto found = profileReviewers.find(*activeProfile); found != profileReviewers.end())
            return isAutoReviewReviewer(found->second);
    return topReviewer && isAutoReviewReviewer(*topReviewer);
}

std::optional<AutoReviewVerdict> cachedAutoReviewVerdict(const std::string& resolvedPath) {
    const std::lock_guard lock(autoReviewCacheLock());
    const auto found = autoReviewCache().find(resolvedPath);
    if (found == autoReviewCache().end())
        return std::nullopt;
    return found->second;
}

void storeAutoReviewVerdict(const std::string& resolvedPath, const AutoReviewVerdict& verdict) {
    const std::lock_guard lock(autoReviewCacheLock());
    auto& cache = autoReviewCache();
    if (cache.size() >= kAutoReviewCacheCapacity && !cache.contains(resolvedPath))
        cache.clear();
    cache[resolvedPath] = verdict;
}

bool autoReviewEnabled(const std::string& path, const ConfigReader& readContents) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    std::string resolved = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    const AutoReviewStamp stamp{static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                                    status.st_mtim.tv_nsec,
                                static_cast<std::uint64_t>(status.st_size)};
    const bool cacheable = !readContents;
    if (cacheable)
        if (const auto cached = cachedAutoReviewVerdict(resolved); cached && cached->stamp == stamp)
            return cached->enabled;
    std::optional<std::string> text;
    if (readContents) {
        text = readContents(path);
    } else if (auto read = AgentFile::read(path, kMaxApprovalFileBytes * 16); read && *read) {
        text = std::move(**read);
    }
    if (!text)
        return false;
    const bool enabled = configEnablesAutoReview(*text);
    if (cacheable)
        storeAutoReviewVerdict(resolved, AutoReviewVerdict{stamp, enabled});
    return enabled;
}

std::optional<JSONValue> latestTurnContextPayload(std::string_view bytes, std::size_t from, std::size_t to,
                                                  std::size_t lineCapBytes) {
    to = std::min(to, bytes.size());
    while (from < to) {
        const std::string_view range = bytes.substr(0, to);
        const std::size_t match = range.rfind(turnContextMarker);
        if (match == std::string_view::npos || match < from)
            return std::nullopt;
        const std::size_t newlineBefore = range.rfind('\n', match);
        const std::size_t lineStart =
            newlineBefore == std::string_view::npos || newlineBefore < from ? from : newlineBefore + 1;
        const std::size_t newlineAfter = range.find('\n', match);
        const std::size_t lineEnd = newlineAfter == std::string_view::npos ? to : newlineAfter;
        if (lineEnd - lineStart <= lineCapBytes) {
            const auto parsed = parseJSON(bytes.substr(lineStart, lineEnd - lineStart));
            if (parsed && parsed->is_object()) {
                const auto type = parsed->find("type");
                if (type != parsed->end() && type->is_string() &&
                    type->get_ref<const std::string&>() == "turn_context") {
                    const auto payload = parsed->find("payload");
                    if (payload != parsed->end() && payload->is_object())
                        return *payload;
                    return JSONValue::object();
                }
            }
        }
        to = lineStart;
    }
    return std::nullopt;
}

std::optional<std::string> latestTurnReviewer(const std::string& transcriptPath, std::uint64_t capBytes,
                                              std::uint64_t chunkBytes, std::size_t lineCapBytes,
                                              const std::function<void(std::size_t)>& observeHeldBytes) {
    // Non-blocking and regular files only: a FIFO named as the transcript answers at once.
    const auto file = TranscriptTailFile::open(transcriptPath.c_str());
    if (!file || file->size() == 0 || capBytes == 0)
        return std::nullopt;
    const std::uint64_t end = file->size();
    const std::uint64_t chunk = std::max<std::uint64_t>(chunkBytes, 1);
    const std::uint64_t floor = end > capBytes ? end - capBytes : 0;
    std::string carry;
    bool skipping = false;
    std::uint64_t chunkEnd = end;
    std::string buffer;
    while (true) {
        const std::uint64_t chunkStart = chunkEnd - std::min(chunk, chunkEnd - floor);
        if (!file->readRange(chunkStart, static_cast<std::size_t>(chunkEnd - chunkStart), buffer))
            return std::nullopt;
        buffer += carry;
        if (observeHeldBytes)
            observeHeldBytes(buffer.size());
        std::size_t rangeEnd = buffer.size();
        if (skipping) {
            const std::size_t lastNewline = buffer.rfind('\n');
            if (lastNewline == std::string::npos) {
                // The whole chunk is still inside the over-long line.
                if (chunkStart == floor)
                    return std::nullopt;
                carry.clear();
                chunkEnd = chunkStart;
                continue;
            }
            rangeEnd = lastNewline;
        }
        const std::size_t firstNewline = buffer.find('\n');
        std::size_t rangeStart = 0;
        if (chunkStart > 0)
            rangeStart = firstNewline == std::string::npos ? buffer.size() : firstNewline + 1;
        if (rangeStart < rangeEnd) {
            if (const auto payload = latestTurnContextPayload(buffer, rangeStart, rangeEnd, lineCapBytes)) {
                if (auto reviewer = nonBlankString(*payload, "approvals_reviewer"))
                    return reviewer;
                return std::nullopt;
            }
        }
        if (chunkStart == floor)
            return std::nullopt;
        carry.assign(buffer, 0, firstNewline == std::string::npos ? buffer.size() : firstNewline);
        if (carry.size() > lineCapBytes) {
            carry.clear();
            skipping = true;
        } else {
            skipping = false;
        }
        chunkEnd = chunkStart;
    }
}

bool autoReviewDecides(const ReviewerLookup& lookup) {
    if (lookup.payloadReviewer)
        return isAutoReviewReviewer(*lookup.payloadReviewer);
    if (lookup.transcriptPath)
        if (const auto reviewer = latestTurnReviewer(*lookup.transcriptPath, kTranscriptCapBytes,
                                                     kTranscriptChunkBytes, kTranscriptLineCapBytes))
            if (const auto verdict = knownReviewerVerdict(*reviewer))
                return *verdict;
    return autoReviewEnabled(lookup.configPath);
}

} // namespace vidav::CodexPermissionRules
