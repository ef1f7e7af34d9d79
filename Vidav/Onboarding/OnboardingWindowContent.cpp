#include "Vidav/Onboarding/OnboardingWindowContent.h"

#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {

std::vector<std::string> OnboardingAnnouncements::keys(const OnboardingVoiceState& before,
                                                       const OnboardingVoiceState& after) {
    std::vector<std::string> said;
    if (after.codexError && after.codexError != before.codexError)
        said.push_back(OnboardingCardFace::codexErrorKey(*after.codexError));
    // Said when Codex comes connected, and again when its trust moves on (waiting, then connected).
    if (after.connectedWithoutTrust &&
        (!before.connectedWithoutTrust || after.connectedLineKey != before.connectedLineKey))
        said.push_back(after.connectedLineKey);
    const bool prompting = after.cardTrust && after.cardTrust->kind == CodexTrustPresentation::Kind::prompt;
    if (prompting && !before.cardTrust)
        said.emplace_back("codex_trust_title");
    if (after.isChangingCodex && !before.isChangingCodex && after.codexOff)
        said.emplace_back("onboarding_connecting");
    return said;
}

OnboardingWindowContent::OnboardingWindowContent(std::shared_ptr<OnboardingCardModel> model,
                                                 std::shared_ptr<CodexHookTrustModel> trust,
                                                 bool showsMoveNote,
                                                 std::function<void(const std::string&)> announce)
    : model_(std::move(model)), trust_(std::move(trust)), showsMoveNote_(showsMoveNote),
      announce_(std::move(announce)) {
    lastVoice_ = voice();
    modelObserver_ = model_->observe([this] { changed(); });
    if (trust_)
        trustObserver_ = trust_->observe([this] { changed(); });
}

OnboardingWindowContent::~OnboardingWindowContent() {
    model_->removeObserver(modelObserver_);
    if (trust_)
        trust_->removeObserver(trustObserver_);
}

OnboardingCardInputs OnboardingWindowContent::card() const {
    const OnboardingCardModel& model = *model_;
    OnboardingCardInputs card;
    card.inventory = model.inventory();
    card.codex = model.codex();
    card.codexIsConnected = model.codexIsConnected();
    card.isChangingCodex = model.isChangingCodex();
    card.codexError = model.codexError();
    // A trust prompt only for a Codex whose hooks are in.
    if (trust_ && card.codexIsConnected) {
        card.codexTrust = trust_->presentation();
        card.codexTrustStateKey = trust_->stateLineKey();
    }
    if (trust_)
        card.codexTrustFailureNoteKey = trust_->failureNoteKey();
    card.scrollInventory = true;
    card.showsMoveNote = showsMoveNote_;
    card.usageBridge = model.usageBridge();
    card.isChangingUsageBridge = model.isChangingUsageBridge();
    return card;
}

OnboardingVoiceState OnboardingWindowContent::voice() const {
    const OnboardingCardInputs now = card();
    const bool trustAbsent = !trust_ || !trust_->presentation();
    return {.codexError = now.codexError,
            .connectedWithoutTrust = now.codexIsConnected && trustAbsent,
            .cardTrust = now.codexTrust,
            .isChangingCodex = now.isChangingCodex,
            .codexOff = now.codex && !now.codex->enabled,
            .connectedLineKey = OnboardingCardFace::codexConnectedKey(now)};
}

void OnboardingWindowContent::allowCodexTrust() {
    if (trust_)
        (void)trust_->allow();
}

void OnboardingWindowContent::declineCodexTrust() {
    if (trust_)
        trust_->notNow();
}

void OnboardingWindowContent::reopenCodexTrust() {
    // The model itself ignores it while a grant runs.
    if (trust_)
        trust_->reopen();
}

void OnboardingWindowContent::changed() {
    const OnboardingVoiceState now = voice();
    const std::vector<std::string> said = OnboardingAnnouncements::keys(lastVoice_, now);
    lastVoice_ = now;
    if (announce_)
        for (const std::string& key : said)
            announce_(L10n::shared()[key]);
    observers_.notify();
}

} // namespace vidav
