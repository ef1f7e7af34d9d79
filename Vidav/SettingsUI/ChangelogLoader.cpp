#include "Vidav/SettingsUI/ChangelogLoader.h"

#include "Vidav/Installer/ShippedResources.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {
namespace {

/// Far above what either document holds; a file past it is not ours.
constexpr std::size_t largestDocument = 8 * 1024 * 1024;

} // namespace

namespace ShippedDocuments {

std::vector<std::filesystem::path> candidates(std::string_view fileName) {
    return {ShippedResources::root() / fileName, std::filesystem::path("/usr/share/doc/vidav") / fileName};
}

std::optional<std::string> text(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        auto contents = readSmallRegularFile(candidate.string(), largestDocument);
        if (contents && !contents->empty() && isValidUTF8(*contents))
            return contents;
    }
    return std::nullopt;
}

} // namespace ShippedDocuments

namespace ChangelogLoader {

std::vector<std::filesystem::path> defaultCandidates() {
    return ShippedDocuments::candidates("RELEASE-NOTES.md");
}

std::optional<std::string> text(const std::vector<std::filesystem::path>& candidates) {
    return ShippedDocuments::text(candidates);
}

std::optional<std::string> readShipped() {
    return text(defaultCandidates());
}

void loadText(const Background& background, MainQueue& mainQueue,
              std::function<void(std::optional<std::string>)> done, Reader read) {
    background([&mainQueue, done = std::move(done), read = std::move(read)]() mutable {
        std::optional<std::string> result = read ? read() : std::nullopt;
        mainQueue.post(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

} // namespace ChangelogLoader

namespace ReleaseNotes {

std::optional<std::string> section(std::string_view prefix, std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // A carriage return before the line feed belongs to the line end.
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::size_t header = 0;
    while (header < lines.size() && !lines[header].starts_with(prefix))
        ++header;
    if (header == lines.size())
        return std::nullopt;
    std::size_t last = header + 1;
    while (last < lines.size() && !lines[last].starts_with("## "))
        ++last;
    // Trailing blank lines go, and a header with nothing under it is no section.
    while (last > header + 1 && trimmed(lines[last - 1]).empty())
        --last;
    if (last == header + 1)
        return std::nullopt;
    std::string joined;
    for (std::size_t index = header; index < last; ++index) {
        if (index > header)
            joined += '\n';
        joined += lines[index];
    }
    return trimmed(joined);
}

std::optional<std::string> sectionForRunningBuild(std::string_view text, std::string_view version,
                                                  std::string_view build) {
    std::string prefix = "## [v";
    prefix += version;
    prefix += "-b";
    prefix += build;
    prefix += ']';
    if (auto found = section(prefix, text))
        return found;
    return section("## [Unreleased]", text);
}

} // namespace ReleaseNotes

} // namespace vidav
