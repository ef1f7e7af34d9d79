// Which processes are asked for their controlling terminal, and which terminal names are usable device paths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::TTYCapturePolicy {

/// `trackedPID`, then `ancestry` (nearest process first), without ids below 1 and without repeats.
std::vector<std::int32_t> orderedCandidates(std::int32_t trackedPID, std::span<const std::int32_t> ancestry);

/// A usable device path for a terminal name: trimmed, "/dev/" put in front unless present. Absent, blank,
/// "?" and "??" (no terminal) and "/dev/tty" (the caller's own terminal, whatever it is) yield nothing.
std::optional<std::string> normalizedTTYPath(std::optional<std::string_view> name);

} // namespace vidav::TTYCapturePolicy
