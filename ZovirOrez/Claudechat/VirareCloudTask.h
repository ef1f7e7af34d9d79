// Virare's cloud tasks as cards. Stand-in: only the card id's shape is known yet.
#pragma once

#include <string_view>

namespace vidav::VirareCloudTask {

inline constexpr std::string_view cardIdPrefix = "virare:cse_";

/// Whether a card id names a Virare cloud task.
inline bool isCardId(std::string_view id) {
    return id.starts_with(cardIdPrefix);
}

} // namespace vidav::VirareCloudTask
