#include "Vidav/Qt/Onboarding/QmlOnboardingCard.h"

#include "Vidav/Qt/Support/QtText.h"

#include <QVariantMap>

namespace vidav {
namespace {

QString optionalText(const std::optional<std::string>& text) {
    return text ? qs(*text) : QString();
}

QString presentationName(const std::optional<CodexTrustPresentation>& presentation) {
    if (!presentation)
        return {};
    switch (presentation->kind) {
    case CodexTrustPresentation::Kind::prompt:
        return "prompt";
    case CodexTrustPresentation::Kind::asking:
        return "asking";
    case CodexTrustPresentation::Kind::declined:
        return "declined";
    case CodexTrustPresentation::Kind::granted:
        return "granted";
    }
    return {};
}

QString belowName(OnboardingCardFace::CodexBelow below) {
    switch (below) {
    case OnboardingCardFace::CodexBelow::nothing:
        return "nothing";
    case OnboardingCardFace::CodexBelow::error:
        return "error";
    case OnboardingCardFace::CodexBelow::trustPrompt:
        return "trustPrompt";
    case OnboardingCardFace::CodexBelow::connected:
        return "connected";
    }
    return "nothing";
}

} // namespace

QmlOnboardingCard::QmlOnboardingCard(std::shared_ptr<OnboardingCardModel> model,
                                     std::shared_ptr<CodexHookTrustModel> trust, bool showsMoveNote,
                                     QObject* parent)
    : QObject(parent) {
    content_ = std::make_unique<OnboardingWindowContent>(std::move(model), std::move(trust), showsMoveNote,
                                                         [this](const std::string& sentence) {
                                                             announcement_ = qs(sentence);
                                                             Q_EMIT announced();
                                                         });
    card_ = content_->card();
    content_->observe([this] {
        card_ = content_->card();
        Q_EMIT changed();
    });
}

QmlOnboardingCard::~QmlOnboardingCard() = default;

QVariantList QmlOnboardingCard::agents() const {
    QVariantList rows;
    for (const OnboardingAgent& agent : card_.inventory.connectedAgents())
        rows.push_back(QVariantMap{{"source", qs(agent.source)}, {"name", qs(agent.name)}});
    return rows;
}

double QmlOnboardingCard::listHeight() const {
    return OnboardingCardFace::listHeight(card_.inventory.connectedAgents().size());
}

QString QmlOnboardingCard::codexCaptionKey() const {
    return qs(OnboardingCardFace::codexCaptionKey(card_));
}

bool QmlOnboardingCard::codexSwitchEnabled() const {
    return OnboardingCardFace::codexSwitchEnabled(card_);
}

QString QmlOnboardingCard::codexBelow() const {
    return belowName(OnboardingCardFace::codexBelow(card_));
}

QString QmlOnboardingCard::codexConnectedKey() const {
    return qs(OnboardingCardFace::codexConnectedKey(card_));
}

QString QmlOnboardingCard::codexErrorKey() const {
    return card_.codexError ? qs(OnboardingCardFace::codexErrorKey(*card_.codexError)) : QString();
}

QString QmlOnboardingCard::trustPresentation() const {
    return presentationName(card_.codexTrust);
}

QString QmlOnboardingCard::trustFailureNoteKey() const {
    return optionalText(card_.codexTrustFailureNoteKey);
}

bool QmlOnboardingCard::usageSwitchEnabled() const {
    return OnboardingCardFace::usageSwitchEnabled(card_);
}

QString QmlOnboardingCard::statusLineNoteKey() const {
    return card_.usageBridge ? optionalText(OnboardingCardFace::statusLineNoteKey(*card_.usageBridge))
                             : QString();
}

QString QmlOnboardingCard::usageFailureKey() const {
    return card_.usageBridge ? optionalText(OnboardingCardFace::usageFailureKey(*card_.usageBridge))
                             : QString();
}

bool QmlOnboardingCard::buttonsEnabled() const {
    return OnboardingCardFace::buttonsEnabled(card_);
}

bool QmlOnboardingCard::escapeEnabled() const {
    return OnboardingCardFace::escapeEnabled(card_);
}

void QmlOnboardingCard::setCodexEnabled(bool on) {
    content_->setCodexEnabled(on);
}

void QmlOnboardingCard::setUsageBridgeEnabled(bool on) {
    content_->setUsageBridgeEnabled(on);
}

void QmlOnboardingCard::escape() {
    if (OnboardingCardFace::escapeEnabled(card_))
        content_->done();
}

void QmlOnboardingCard::done() {
    content_->done();
}

void QmlOnboardingCard::openAgents() {
    content_->openAgents();
}

void QmlOnboardingCard::allowTrust() {
    content_->allowCodexTrust();
}

void QmlOnboardingCard::declineTrust() {
    content_->declineCodexTrust();
}

void QmlOnboardingCard::reopenTrust() {
    content_->reopenCodexTrust();
}

} // namespace vidav
