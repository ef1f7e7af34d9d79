// Telling a run started by a program through one of Claude Code's SDKs from one a person started.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {
struct SessionSnapshot;
}

/// A headless run is known by its entry point: a short word in the run's environment and in its transcript.
namespace vidav::HeadlessRun {

inline constexpr std::string_view environmentKey = "CLAUDE_CODE_ENTRYPOINT";
inline constexpr std::string_view transcriptKey = "entrypoint";
inline constexpr std::array<std::string_view, 3> headlessEntrypoints{"sdk-cli", "sdk-ts", "sdk-py"};

/// Whether the entry point, trimmed, is one of the headless ones (exact, case-sensitive).
bool isHeadless(std::optional<std::string_view> entrypoint);
/// The same test on the record's `entrypoint`.
bool isHeadless(const SessionSnapshot& session);

/// The first usable entry point in transcript text: the trimmed, non-blank string under "entrypoint" of
/// the first line that is a whole JSON object holding one. Cut or unparsable lines are skipped.
[[nodiscard]] std::optional<std::string> entrypoint(std::string_view transcriptText);

} // namespace vidav::HeadlessRun
