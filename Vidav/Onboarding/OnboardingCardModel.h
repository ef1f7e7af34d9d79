// The first-run card's model: the two things the user can change there (the Codex connection and the usage
// bridge), each change run through an action its window gives it, and the busy flags that keep a second
// change of the same kind from running alongside.
#pragma once

#include "Vidav/Onboarding/OnboardingProbe.h"
#include "ZovirOrez/Onboarding/OnboardingInventory.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <functional>
#include <memory>
#include <optional>

namespace vidav {

/// Codex as probed again after a change.
struct OnboardingCodexUpdate {
    OnboardingAgent agent;
    /// The change of the Codex integration reported success.
    bool succeeded = false;
    bool operator==(const OnboardingCodexUpdate&) const = default;
};

/// On the main thread only. Every action hands its result back on the main thread.
class OnboardingCardModel {
public:
    struct Actions {
        /// Switches the Codex integration and probes Codex again.
        std::function<void(bool on, std::function<void(OnboardingCodexUpdate)> done)> updateCodex;
        std::function<void()> showAgents;
        std::function<void()> close;
        /// Returns once the newest read of Codex's trust state has finished.
        std::function<void(std::function<void()> done)> settleTrust;
        /// Turns the usage bridge on or off and reads its row again.
        std::function<void(bool on, std::function<void(OnboardingUsageBridge)> done)> applyUsageBridge;
    };

    OnboardingCardModel(OnboardingInventory inventory, Actions actions,
                        std::optional<OnboardingUsageBridge> usageBridge);
    ~OnboardingCardModel();
    OnboardingCardModel(const OnboardingCardModel&) = delete;
    OnboardingCardModel& operator=(const OnboardingCardModel&) = delete;

    const OnboardingInventory& inventory() const { return inventory_; }
    const std::optional<OnboardingAgent>& codex() const { return codex_; }
    bool isChangingCodex() const { return isChangingCodex_; }
    const std::optional<OnboardingCodexError>& codexError() const { return codexError_; }
    const std::optional<OnboardingUsageBridge>& usageBridge() const { return usageBridge_; }
    bool isChangingUsageBridge() const { return isChangingUsageBridge_; }
    /// Codex is on and connected, and no change or error stands in the way.
    bool codexIsConnected() const;
    /// Either change runs.
    bool isBusy() const { return isChangingCodex_ || isChangingUsageBridge_; }

    /// Ignored without Codex, with Codex not found, or while a Codex change runs.
    void setCodexEnabled(bool on);
    /// Ignored without the bridge's row or while a bridge change runs; a repeated wish runs again.
    void setUsageBridgeEnabled(bool on);
    /// "Got it" and Escape: closes the window unless a change runs.
    void done();
    /// "Open Agents": the agents page, then the window closes; unless a change runs.
    void openAgents();

    /// Told after every change of a field above.
    ObserverList::ID observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }
    void removeObserver(ObserverList::ID id) { observers_.remove(id); }

private:
    void codexUpdated(bool on, const OnboardingCodexUpdate& update);
    void finishCodexChange();
    void changed();

    OnboardingInventory inventory_;
    Actions actions_;
    std::optional<OnboardingAgent> codex_;
    bool isChangingCodex_ = false;
    std::optional<OnboardingCodexError> codexError_;
    std::optional<OnboardingUsageBridge> usageBridge_;
    bool isChangingUsageBridge_ = false;
    ObserverList observers_;
    /// Results that come back after the model is gone land nowhere.
    std::shared_ptr<OnboardingCardModel*> alive_ = std::make_shared<OnboardingCardModel*>(this);
};

} // namespace vidav
