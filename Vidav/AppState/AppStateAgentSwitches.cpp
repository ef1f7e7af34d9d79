// An agent's switch turned off while the application runs: what the panel shows of that agent goes at once.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Installer/ConfigInstaller.h"

namespace vidav {

void AppState::followAgentSwitches() {
    if (agentSwitchObserver_)
        return;
    const std::weak_ptr<bool> alive = alive_;
    const std::string prefix = ConfigInstaller::enabledKey("");
    // Every agent's key, the user's own agents included, whichever page or window stores it.
    agentSwitchObserver_ = settings_.observeKeyPrefix(prefix, [this, alive, prefix](const std::string& key) {
        // The write may come from any thread; the withdrawal runs on the main thread, after the writer is
        // done.
        mainQueue_.post([this, alive, source = key.substr(prefix.size())] {
            if (const auto held = alive.lock(); held && *held)
                withdrawSwitchedOffAgent(source);
        });
    });
}

void AppState::withdrawSwitchedOffAgent(const std::string& source) {
    if (source.empty() || !ConfigInstaller::switchedOff(source, settings_))
        return;
    log("AppState", "agent switched off, withdrawing its cards source=" + source);
    // The census forgets what it read, its own cards and folds, as it does when it finds the switch off.
    if (source == "claude")
        refreshClaudeAgentListIfDue();
    // A withdrawn card may hand a folded child's ask to the child's own card, of the same agent; such a card
    // goes in the next round.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> withdrawn;
        for (const auto& [sessionId, card] : sessions_)
            if (card.source == source && !card.archived)
                withdrawn.push_back(sessionId);
        if (withdrawn.empty())
            return;
        for (const std::string& sessionId : withdrawn) {
            // The user decided nothing: the agent is let go to ask in its own terminal, as a dismissal does.
            dismissNeedsYou(sessionId);
            removeSession(sessionId, StatusRemovalReason::cardWithdrawn);
        }
    }
}

} // namespace vidav
