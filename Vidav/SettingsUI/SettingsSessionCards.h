// The live cards as the settings pages see them, handed in by the launch so the pages need not include the
// application state: every card by session id, the pinned ids, and a way to hear that either changed.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace vidav {

struct SettingsSessionCards {
    std::function<const SessionMap&()> cards;
    std::function<std::set<std::string>()> pinnedIds;
    /// `changed` runs after the cards or the pins changed; the id ends it.
    std::function<std::uint64_t(std::function<void()> changed)> observe;
    std::function<void(std::uint64_t)> stopObserving;
    /// The herdr pane name a session's card is titled with, if any; absent, none.
    std::function<std::optional<std::string>(const std::string& sessionId)> paneName;

    /// Whether there are cards to read (a launch without application state hands none).
    bool present() const { return cards && pinnedIds; }
};

} // namespace vidav
