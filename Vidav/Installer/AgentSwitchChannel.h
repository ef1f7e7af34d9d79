// An agent's switch turned off while the application runs: what the panel shows of that agent goes at once,
// its asks released without a decision; its archived rows stay. It owns the one observer of every agent's
// switch; it removes cards only through the card store. Main thread, but for the settings' writers, whose
// notices it hands to the main queue.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class CensusRefresh;
class SwitchFollowers;

class AgentSwitchChannel {
public:
    /// A notice posted before the token turned false (the application is going) is dropped.
    struct Links : ChannelBasics {
        /// Releases every queued ask of a waiting card without a decision and ends its needs-you state.
        std::function<void(const std::string& sessionId)> dismissNeedsYou;
        /// The Claude census, which reads again, and so forgets what it read while the switch was on.
        Port<CensusRefresh> census;
        /// Told of every change of a switch, on or off; none tells nobody.
        Port<SwitchFollowers> followers;
        // What it asks of the state's chores (in the basics): where a withdrawal's line goes.
    };

    AgentSwitchChannel(CardStore& store, Links links);
    AgentSwitchChannel(const AgentSwitchChannel&) = delete;
    AgentSwitchChannel& operator=(const AgentSwitchChannel&) = delete;
    ~AgentSwitchChannel();

    /// From now on, an agent's switch stored off withdraws that agent's cards. Further calls do nothing.
    void follow();
    /// Withdraws the cards of `source` when its switch is off now: not archived ones.
    void withdrawIfSwitchedOff(const std::string& source);

private:
    CardStore& store_;
    Links links_;
    std::optional<SettingsBackend::KeyObserverID> observer_;
};

} // namespace vidav
