// A Claude background task's completion notice, as a transcript records it.
#pragma once

#include <string>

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

} // namespace vidav
