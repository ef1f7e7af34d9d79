#include "ZovirOrez/Transcripts/StoreReads.h"

#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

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
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error)
        return std::nullopt;
    std::optional<StoreFile> best;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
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

std::optional<JSONValue> readWholeJSON(const std::string& path) {
    const auto text = readSmallRegularFile(path, wholeFileLimit);
    if (!text)
        return std::nullopt;
    auto parsed = parseJSON(*text);
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

} // namespace vidav::StoreReads
