#include "ZovirOrez/Transcripts/StoreReads.h"

#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace vidav::StoreReads {

using namespace transcript_json;

std::optional<std::string> extractTextContent(const JSONValue* content) {
    if (!content)
        return std::nullopt;
    if (content->is_string()) {
        const auto& text = content->get_ref<const std::string&>();
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    if (!content->is_array())
        return std::nullopt;
    for (const JSONValue& element : *content)
        if (!element.is_object())
            return std::nullopt;
    for (const JSONValue& element : *content) {
        if (auto text = recordNonEmptyText(&element, "text"))
            return text;
        if (auto text = recordNonEmptyText(recordObjectMember(&element, "output"), "text"))
            return text;
    }
    return std::nullopt;
}

std::optional<TimePoint> modificationTime(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

std::optional<StoreFile> newestFile(const std::string& dir, std::optional<TimePoint> after,
                                    const std::function<bool(std::string_view)>& wanted) {
    const auto names = entryNames(dir);
    if (!names)
        return std::nullopt;
    std::optional<StoreFile> best;
    for (const std::string& name : *names) {
        if (!wanted(name))
            continue;
        std::string path = dir + "/" + name;
        const auto modified = modificationTime(path);
        if (!modified || (after && *modified < *after - afterTolerance))
            continue;
        if (!best || *modified > best->modified)
            best = StoreFile{std::move(path), *modified};
    }
    return best;
}

std::optional<StoreFile> findMostRecentJSONLFile(const std::string& dir, std::optional<TimePoint> after) {
    return newestFile(dir, after, [](std::string_view name) { return name.ends_with(".jsonl"); });
}

TranscriptRows readTailRows(
    const std::string& path,
    const std::function<std::optional<StoreLine>(const JSONValue& record, TranscriptRows& read)>& line) {
    TranscriptRows read;
    const auto text = TranscriptReads::readTranscriptTail(path, rowWindow);
    if (!text)
        return read;
    TranscriptRowCandidates lines;
    std::size_t position = 0;
    TranscriptReads::forEachRecord(*text, [&](const JSONValue& record) {
        if (auto found = line(record, read))
            (found->isUser ? lines.user : lines.assistant).emplace_back(position++, std::move(found->text));
    });
    read.rows = lines.rows();
    return read;
}

std::optional<JSONValue> parsedObject(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    auto parsed = parseJSON(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(*parsed);
}

std::optional<JSONValue> readWholeObject(const std::string& path) {
    return parsedObject(readSmallRegularFile(path, wholeFileLimit));
}

std::optional<std::vector<std::string>> entryNames(const std::string& dir) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error)
        return std::nullopt;
    std::vector<std::string> names;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error))
        names.push_back(entries->path().filename().string());
    return names;
}

} // namespace vidav::StoreReads
