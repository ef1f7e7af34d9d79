// The release notes we ship: where the document is found, its reading off the main thread, and the section of
// the running build cut out of it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class MainQueue;

namespace ShippedDocuments {

/// The document `fileName` in the application's resources, then in /usr/share/doc/vidav, in that order.
std::vector<std::filesystem::path> candidates(std::string_view fileName);
/// The whole text of the first candidate that reads as UTF-8 and is not empty, as read; none when every one
/// is missing, unreadable, not UTF-8 or empty.
std::optional<std::string> text(const std::vector<std::filesystem::path>& candidates);

} // namespace ShippedDocuments

namespace ChangelogLoader {

using Reader = std::function<std::optional<std::string>()>;
/// Runs a task off the main thread.
using Background = std::function<void(std::function<void()>)>;

std::vector<std::filesystem::path> defaultCandidates();
std::optional<std::string> text(const std::vector<std::filesystem::path>& candidates);
/// `text` over `defaultCandidates`.
std::optional<std::string> readShipped();
/// Runs `read` through `background` and hands its result to `done` on `mainQueue`.
void loadText(const Background& background, MainQueue& mainQueue,
              std::function<void(std::optional<std::string>)> done, Reader read = readShipped);

} // namespace ChangelogLoader

namespace ReleaseNotes {

/// The section whose header line begins with `prefix` (the first such line, untrimmed), up to the next line
/// beginning "## ", in "\n" line ends and without blank lines around it. None when no line begins so or the
/// header is followed by nothing but blank lines.
std::optional<std::string> section(std::string_view prefix, std::string_view text);
/// The section headed "## [v<version>-b<build>]", else the "## [Unreleased]" one, else none.
std::optional<std::string> sectionForRunningBuild(std::string_view text, std::string_view version,
                                                  std::string_view build);

} // namespace ReleaseNotes

} // namespace vidav
