// The state's own chores that many channels ask for after a change: a save of the sessions file, a refresh of
// what is derived from the cards, a log line, and the few reads of the whole state a channel's rule needs
// (the hidden cards, the terminal in front, a card by its provider's id, the sub-session mode). The state
// derives from it; a channel's test answers them with a fake.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

class StateChores {
public:
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;
    /// The category of the state's own lines, which a channel without one of its own writes under.
    static constexpr std::string_view stateCategory = "AppState";

    /// Writes the sessions file soon, once for many calls.
    virtual void scheduleSave() = 0;
    /// Recomputes what is derived from the cards (surfaces, attention, the pill) as of `now`.
    virtual void refreshDerivedState(TimePoint now) = 0;
    virtual void log(std::string_view category, std::string_view line) = 0;
    /// The cards the panel hides now.
    virtual std::set<std::string> hiddenSessionIds() const = 0;
    /// Whether a card's terminal is the window in front, as the state asks it today.
    virtual FrontmostTest defaultFrontmostTest() = 0;
    /// The card a provider's session id lives on.
    virtual std::optional<std::string> findCard(const std::string& providerSessionId) = 0;
    /// The "pluginSessionMode" setting as it stands.
    virtual std::string pluginSessionMode() const = 0;

protected:
    ~StateChores() = default;
};

} // namespace vidav
