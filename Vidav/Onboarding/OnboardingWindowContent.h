// The first-run window's content: wires the card model and Codex's hook trust into the card's values and
// actions, and says the changes that matter aloud (the Codex error, connected, the trust prompt, connecting).
#pragma once

#include "Vidav/Onboarding/OnboardingCardFace.h"
#include "Vidav/Onboarding/OnboardingCardModel.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class CodexHookTrustModel;

/// The four values whose changes are announced.
struct OnboardingVoiceState {
    std::optional<OnboardingCodexError> codexError;
    /// Codex is connected and Codex's trust has nothing to present.
    bool connectedWithoutTrust = false;
    /// The trust prompt's presentation as the card gets it.
    std::optional<CodexTrustPresentation> cardTrust;
    bool isChangingCodex = false;
    /// Codex is found and switched off: a change now is a connect.
    bool codexOff = false;
    /// What stands under a connected Codex without a prompt (`OnboardingCardFace::codexConnectedKey`).
    std::string connectedLineKey = "onboarding_connected";
    bool operator==(const OnboardingVoiceState&) const = default;
};

namespace OnboardingAnnouncements {
/// The localisation keys to say for the change from `before` to `after`, in the order of the four rules.
[[nodiscard]] std::vector<std::string> keys(const OnboardingVoiceState& before,
                                            const OnboardingVoiceState& after);
} // namespace OnboardingAnnouncements

/// On the main thread.
class OnboardingWindowContent {
public:
    /// `trust` may be absent (no trust prompt); `announce` takes the looked-up sentence.
    OnboardingWindowContent(std::shared_ptr<OnboardingCardModel> model,
                            std::shared_ptr<CodexHookTrustModel> trust, bool showsMoveNote,
                            std::function<void(const std::string&)> announce);
    ~OnboardingWindowContent();
    OnboardingWindowContent(const OnboardingWindowContent&) = delete;
    OnboardingWindowContent& operator=(const OnboardingWindowContent&) = delete;

    /// The card's values now.
    [[nodiscard]] OnboardingCardInputs card() const;
    OnboardingCardModel& model() const { return *model_; }

    void setCodexEnabled(bool on) { model_->setCodexEnabled(on); }
    void setUsageBridgeEnabled(bool on) { model_->setUsageBridgeEnabled(on); }
    /// "Got it" and Escape; ignored while either change runs.
    void done() { model_->done(); }
    void openAgents() { model_->openAgents(); }
    void allowCodexTrust();
    void declineCodexTrust();
    /// Ignored while a trust grant runs.
    void reopenCodexTrust();

    /// Told after every change of the card's values, after the announcements.
    ObserverList::ID observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }
    void removeObserver(ObserverList::ID id) { observers_.remove(id); }

private:
    [[nodiscard]] OnboardingVoiceState voice() const;
    void changed();

    std::shared_ptr<OnboardingCardModel> model_;
    std::shared_ptr<CodexHookTrustModel> trust_;
    bool showsMoveNote_ = false;
    std::function<void(const std::string&)> announce_;
    OnboardingVoiceState lastVoice_;
    ObserverList::ID modelObserver_ = 0;
    ObserverList::ID trustObserver_ = 0;
    ObserverList observers_;
};

} // namespace vidav
