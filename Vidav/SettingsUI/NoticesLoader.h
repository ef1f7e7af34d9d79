// The notices document we ship: the open-source components the program is built with and their licences.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidav::NoticesLoader {

std::vector<std::filesystem::path> defaultCandidates();
/// As the release notes' loader reads; small enough to read on the main thread.
std::optional<std::string> text(const std::vector<std::filesystem::path>& candidates);

} // namespace vidav::NoticesLoader
