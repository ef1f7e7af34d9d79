#include "Vidav/Onboarding/OnboardingCardModel.h"

#include <utility>

namespace vidav {
namespace {

template <typename Model, typename Body> auto whileAlive(const std::shared_ptr<Model*>& alive, Body body) {
    return [alive = std::weak_ptr<Model*>(alive), body = std::move(body)](auto&&... values) {
        if (const auto self = alive.lock())
            body(**self, std::forward<decltype(values)>(values)...);
    };
}

} // namespace

OnboardingCardModel::OnboardingCardModel(OnboardingInventory inventory, Actions actions,
                                         std::optional<OnboardingUsageBridge> usageBridge)
    : inventory_(std::move(inventory)), actions_(std::move(actions)), codex_(inventory_.codex()),
      usageBridge_(std::move(usageBridge)) {}

OnboardingCardModel::~OnboardingCardModel() {
    alive_.reset();
}

bool OnboardingCardModel::codexIsConnected() const {
    return codex_ && codex_->enabled && codex_->connected && !codexError_ && !isChangingCodex_;
}

void OnboardingCardModel::setCodexEnabled(bool on) {
    if (!codex_ || !codex_->detected || isChangingCodex_ || !actions_.updateCodex)
        return;
    isChangingCodex_ = true;
    codexError_.reset();
    changed();
    actions_.updateCodex(on,
                         whileAlive(alive_, [on](OnboardingCardModel& model, OnboardingCodexUpdate update) {
                             model.codexUpdated(on, update);
                         }));
}

void OnboardingCardModel::codexUpdated(bool on, const OnboardingCodexUpdate& update) {
    codex_ = update.agent;
    // A connect counts only when the hooks are found afterwards; a disconnect needs only the switch off.
    const bool succeeded = update.succeeded && update.agent.enabled == on && (update.agent.connected || !on);
    if (!succeeded) {
        codexError_ = on ? OnboardingCodexError::connect : OnboardingCodexError::disconnect;
        finishCodexChange();
        return;
    }
    codexError_.reset();
    if (!on || !actions_.settleTrust) {
        finishCodexChange();
        return;
    }
    changed();
    // The trust prompt shows what Codex thinks of the new hooks, not the state before them.
    actions_.settleTrust(whileAlive(alive_, [](OnboardingCardModel& model) { model.finishCodexChange(); }));
}

void OnboardingCardModel::finishCodexChange() {
    isChangingCodex_ = false;
    changed();
}

void OnboardingCardModel::setUsageBridgeEnabled(bool on) {
    if (!usageBridge_ || isChangingUsageBridge_ || !actions_.applyUsageBridge)
        return;
    isChangingUsageBridge_ = true;
    changed();
    actions_.applyUsageBridge(on,
                              whileAlive(alive_, [](OnboardingCardModel& model, OnboardingUsageBridge row) {
                                  model.usageBridge_ = std::move(row);
                                  model.isChangingUsageBridge_ = false;
                                  model.changed();
                              }));
}

void OnboardingCardModel::done() {
    if (!isBusy() && actions_.close)
        actions_.close();
}

void OnboardingCardModel::openAgents() {
    if (isBusy())
        return;
    if (actions_.showAgents)
        actions_.showAgents();
    if (actions_.close)
        actions_.close();
}

void OnboardingCardModel::changed() {
    observers_.notify();
}

} // namespace vidav
