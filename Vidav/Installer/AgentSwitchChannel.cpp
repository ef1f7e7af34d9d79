#include "Vidav/Installer/AgentSwitchChannel.h"

#include "Vidav/ClaudeCensus/CensusRefresh.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/SwitchFollowers.h"

#include <vector>

namespace vidav {

AgentSwitchChannel::AgentSwitchChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

AgentSwitchChannel::~AgentSwitchChannel() {
    if (observer_)
        links_.settings->removeKeyObserver(*observer_);
}

void AgentSwitchChannel::follow() {
    if (observer_)
        return;
    const std::string prefix = ConfigInstaller::enabledKey("");
    // Every agent's key, the user's own agents included, whichever page or window stores it.
    observer_ = links_.settings->observeKeyPrefix(
        prefix, [this, alive = std::weak_ptr<bool>(links_.alive), prefix](const std::string& key) {
            // The write may come from any thread; the withdrawal runs on the main thread, after the writer is
            // done.
            links_.mainQueue->post([this, alive, source = key.substr(prefix.size())] {
                if (const auto held = alive.lock(); !held || !*held)
                    return;
                withdrawIfSwitchedOff(source);
                if (links_.followers != nullptr)
                    links_.followers->refreshProjectsWatcherRoots();
            });
        });
}

void AgentSwitchChannel::withdrawIfSwitchedOff(const std::string& source) {
    if (source.empty() || !ConfigInstaller::switchedOff(source, *links_.settings))
        return;
    links_.chores->log(StateChores::stateCategory,
                       "agent switched off, withdrawing its cards source=" + source);
    // The census forgets what it read, its own cards and folds, as it does when it finds the switch off.
    if (source == "claude")
        links_.census->refreshIfDue();
    // A withdrawn card may hand a folded child's ask to the child's own card, of the same agent; such a card
    // goes in the next round.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> withdrawn;
        for (const auto& [sessionId, card] : store_.cards())
            if (card.source == source && !card.archived)
                withdrawn.push_back(sessionId);
        if (withdrawn.empty())
            return;
        for (const std::string& sessionId : withdrawn) {
            // The user decided nothing: the agent is let go to ask in its own terminal, as a dismissal does.
            links_.dismissNeedsYou(sessionId);
            store_.remove(sessionId, StatusRemovalReason::cardWithdrawn);
        }
    }
}

} // namespace vidav
