// A Claude background task's completion notice, as a transcript records it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct BackgroundCompletion {
    /// How the notice reached the conversation; it changes at most once, from `unresolved`.
    enum class Delivery { unresolved, inline_ /* "inline", a keyword here */, removed };

    std::string taskId;
    std::string toolUseId;
    std::string status;
    Delivery delivery = Delivery::unresolved;

    bool operator==(const BackgroundCompletion&) const = default;
};

/// The report of a background task the agent wakes on, as its prompt or a transcript's user record carries
/// it.
namespace BackgroundTaskEnvelope {

/// The text that opens the report.
inline constexpr std::string_view prefix = "<task-notification>";
/// The value between the first "<tag>" and the first "</tag>" after it, trimmed; absent when blank.
std::optional<std::string> value(std::string_view text, std::string_view tag);

} // namespace BackgroundTaskEnvelope

} // namespace vidav
