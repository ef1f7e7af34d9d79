#include "Vidav/SessionFacts/SessionTitleStore.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <algorithm>
#include <vector>

namespace vidav {
namespace {

/// The non-empty lines of `text`, split at every newline character Unicode knows (CR LF counts as one).
std::vector<std::string_view> titleLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t at = 0;
    const auto cut = [&](std::size_t end, std::size_t width) {
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        at = end + width;
        start = at;
    };
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            cut(at, 2);
        else if (byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f')
            cut(at, 1);
        else if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85)
            cut(at, 2);
        else if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[at + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[at + 2]) == 0xA9))
            cut(at, 3);
        else
            ++at;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::optional<std::string> trimmedText(const JSONValue& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return trimmedNonEmpty(found->get_ref<const std::string&>());
}

/// The line's time in the index: an internet date-time to the second; anything else, a time with a fraction
/// of a second included, is the distant past.
TimePoint indexTime(const JSONValue& line) {
    const auto updated = line.find("updated_at");
    if (updated == line.end())
        return TimePoint::min();
    const std::string& text = updated->get_ref<const std::string&>();
    if (text.find('.') != std::string::npos)
        return TimePoint::min();
    return parseISO8601(text).value_or(TimePoint::min());
}

} // namespace

namespace SessionTitleStore {

std::optional<std::string> claudeTitlePath(const std::string& sessionId,
                                           const std::optional<std::string>& cwd) {
    if (!cwd || sessionId.find('/') != std::string::npos || sessionId.find("..") != std::string::npos)
        return std::nullopt;
    return ClaudeConfigPaths::configDir() + "/projects/" + ClaudeProjectDir::encoded(*cwd) + "/" + sessionId +
           ".jsonl";
}

bool mayCarryATitle(std::string_view line) {
    return line.find("-title") != std::string_view::npos;
}

ClaudeTitles latestClaudeTitles(std::string_view text) {
    ClaudeTitles titles;
    for (const std::string_view line : titleLines(text)) {
        // Most transcript lines cannot hold a title; only these are parsed.
        if (!mayCarryATitle(line))
            continue;
        const auto parsed = parseJSON(line);
        if (!parsed || !parsed->is_object())
            continue;
        const auto type = parsed->find("type");
        if (type == parsed->end() || !type->is_string())
            continue;
        if (*type == "custom-title") {
            if (auto title = trimmedText(*parsed, "customTitle"))
                titles.custom = std::move(title);
        } else if (*type == "ai-title") {
            if (auto title = trimmedText(*parsed, "aiTitle"))
                titles.ai = std::move(title);
        }
    }
    return titles;
}

TitleRead readClaudeTitle(const std::string& path) {
    const auto file = TranscriptTailFile::open(path.c_str());
    if (!file)
        return TitleRead::failed();
    // A file that shrinks between its status and the reads fails them, and is read again next time.
    const bool twoWindows = file->size() > claudeWindow;
    std::string head;
    std::string tail;
    if (!file->readRange(0, static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), claudeWindow)),
                         head) ||
        (twoWindows && !file->readRange(file->size() - claudeWindow, claudeWindow, tail)))
        return TitleRead::failed();
    const ClaudeTitles fromHead = latestClaudeTitles(repairedUTF8(head));
    const ClaudeTitles fromTail = twoWindows ? latestClaudeTitles(repairedUTF8(tail)) : fromHead;
    if (fromTail.custom)
        return TitleRead::of(ResolvedSessionTitle{*fromTail.custom, SessionTitleSource::claudeCustomTitle});
    if (fromHead.custom)
        return TitleRead::of(ResolvedSessionTitle{*fromHead.custom, SessionTitleSource::claudeCustomTitle});
    if (fromTail.ai)
        return TitleRead::of(ResolvedSessionTitle{*fromTail.ai, SessionTitleSource::claudeAiTitle});
    if (fromHead.ai)
        return TitleRead::of(ResolvedSessionTitle{*fromHead.ai, SessionTitleSource::claudeAiTitle});
    return TitleRead::of(std::nullopt);
}

std::map<std::string, std::string> codexThreadNames(std::string_view indexContents) {
    struct Named {
        std::string name;
        TimePoint at;
    };
    std::map<std::string, Named> latest;
    for (const std::string_view line : titleLines(indexContents)) {
        const auto parsed = parseJSON(line);
        if (!parsed || !parsed->is_object())
            continue;
        const auto id = parsed->find("id");
        if (id == parsed->end() || !id->is_string())
            continue;
        auto name = trimmedText(*parsed, "thread_name");
        if (!name)
            continue;
        // A line whose time is no text is malformed as a whole.
        if (const auto updated = parsed->find("updated_at");
            updated != parsed->end() && !updated->is_string())
            continue;
        const TimePoint at = indexTime(*parsed);
        const std::string& thread = id->get_ref<const std::string&>();
        const auto known = latest.find(thread);
        if (known == latest.end() || at >= known->second.at)
            latest.insert_or_assign(thread, Named{std::move(*name), at});
    }
    std::map<std::string, std::string> names;
    for (auto& [thread, named] : latest)
        names.emplace(thread, std::move(named.name));
    return names;
}

} // namespace SessionTitleStore

SessionTitleMemo& SessionTitleMemo::shared() {
    static SessionTitleMemo memo;
    return memo;
}

std::optional<std::optional<ResolvedSessionTitle>> SessionTitleMemo::claudeTitle(const std::string& path,
                                                                                 const FileStamp& stamp) {
    const std::lock_guard guard(lock_);
    const Entry* entry = titles_.peek(path);
    if (entry == nullptr || entry->stamp != stamp)
        return std::nullopt;
    titles_.markUsed(path);
    return entry->title;
}

void SessionTitleMemo::remember(const TitleRead& read, const std::string& path, const FileStamp& stamp) {
    const std::lock_guard guard(lock_);
    titles_.erase(path);
    if (read.unreadable)
        return;
    const std::size_t bytes = read.title ? read.title->title.size() : 0;
    titles_.store(path, Entry{stamp, read.title}, bytes);
}

std::optional<std::map<std::string, std::string>> SessionTitleMemo::codexNames(const FileStamp& stamp) const {
    const std::lock_guard guard(lock_);
    if (!codexTable_ || codexTable_->stamp != stamp)
        return std::nullopt;
    return codexTable_->names;
}

std::optional<std::optional<std::string>> SessionTitleMemo::codexName(const FileStamp& stamp,
                                                                      const std::string& threadId) const {
    const std::lock_guard guard(lock_);
    if (!codexTable_ || codexTable_->stamp != stamp)
        return std::nullopt;
    const auto name = codexTable_->names.find(threadId);
    if (name == codexTable_->names.end())
        return std::optional<std::string>();
    return std::optional<std::string>(name->second);
}

void SessionTitleMemo::setCodexTable(CodexTable table) {
    const std::lock_guard guard(lock_);
    codexTable_ = std::move(table);
}

std::size_t SessionTitleMemo::count() const {
    const std::lock_guard guard(lock_);
    return titles_.size();
}

std::size_t SessionTitleMemo::totalBytes() const {
    const std::lock_guard guard(lock_);
    return titles_.totalWeight();
}

} // namespace vidav
