#include "Vidav/SessionFacts/SessionTitleStore.h"

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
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

struct ClaudeTitles {
    std::optional<std::string> custom;
    std::optional<std::string> ai;
};

ClaudeTitles latestClaudeTitles(std::string_view text) {
    ClaudeTitles titles;
    for (const std::string_view line : titleLines(text)) {
        // Most transcript lines cannot hold a title; only these are parsed.
        if (line.find("-title") == std::string_view::npos)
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

} // namespace

std::optional<FileStamp> FileStamp::of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

namespace SessionTitleStore {

TitleRead readClaudeTitle(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return TitleRead::failed();
    file.seekg(0, std::ios::end);
    const auto end = file.tellg();
    if (end < 0)
        return TitleRead::failed();
    const auto size = static_cast<std::size_t>(end);
    const auto readAt = [&](std::size_t offset, std::size_t length) {
        std::string bytes(length, '\0');
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(bytes.data(), static_cast<std::streamsize>(length));
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
        return bytes;
    };
    const std::string head = readAt(0, std::min(size, claudeWindow));
    const ClaudeTitles fromHead = latestClaudeTitles(head);
    const ClaudeTitles fromTail =
        size > claudeWindow ? latestClaudeTitles(readAt(size - claudeWindow, claudeWindow)) : fromHead;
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
        const auto updated = parsed->find("updated_at");
        const TimePoint at =
            updated != parsed->end() && updated->is_string()
                ? parseISO8601(updated->get_ref<const std::string&>()).value_or(TimePoint::min())
                : TimePoint::min();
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
    const auto found = titles_.find(path);
    if (found == titles_.end() || found->second.stamp != stamp)
        return std::nullopt;
    found->second.lastUse = ++useClock_;
    return found->second.title;
}

void SessionTitleMemo::remember(const TitleRead& read, const std::string& path, const FileStamp& stamp) {
    const std::lock_guard guard(lock_);
    if (const auto old = titles_.find(path); old != titles_.end()) {
        totalBytes_ -= bytesOf(old->second);
        titles_.erase(old);
    }
    if (read.unreadable)
        return;
    Entry entry{stamp, read.title, ++useClock_};
    totalBytes_ += bytesOf(entry);
    titles_.insert_or_assign(path, std::move(entry));
    while (titles_.size() > capacity_ || totalBytes_ > byteBudget_) {
        const auto oldest =
            std::min_element(titles_.begin(), titles_.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
        totalBytes_ -= bytesOf(oldest->second);
        titles_.erase(oldest);
    }
}

std::optional<std::map<std::string, std::string>> SessionTitleMemo::codexNames(const FileStamp& stamp) const {
    const std::lock_guard guard(lock_);
    if (!codexTable_ || codexTable_->stamp != stamp)
        return std::nullopt;
    return codexTable_->names;
}

void SessionTitleMemo::setCodexTable(CodexTable table) {
    const std::lock_guard guard(lock_);
    codexTable_ = std::move(table);
}

} // namespace vidav
