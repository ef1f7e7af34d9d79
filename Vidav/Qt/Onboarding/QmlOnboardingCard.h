// The first-run card's adapter: the window content's values for QML (texts as keys, so a language change
// redraws them), its actions, and the last announcement for the hidden alert line.
#pragma once

#include "Vidav/Onboarding/OnboardingWindowContent.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vidav {

class QmlOnboardingCard final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OnboardingCardState)
    QML_UNCREATABLE("The first-run window builds the card's model")

    /// [{source, name}] of the connected agents, Codex never among them.
    Q_PROPERTY(QVariantList agents READ agents NOTIFY changed)
    Q_PROPERTY(double listHeight READ listHeight NOTIFY changed)
    Q_PROPERTY(bool scrollInventory READ scrollInventory NOTIFY changed)
    Q_PROPERTY(bool hasCodex READ hasCodex NOTIFY changed)
    Q_PROPERTY(bool codexEnabled READ codexEnabled NOTIFY changed)
    Q_PROPERTY(QString codexCaptionKey READ codexCaptionKey NOTIFY changed)
    Q_PROPERTY(bool codexSwitchEnabled READ codexSwitchEnabled NOTIFY changed)
    /// "nothing", "error", "trustPrompt" or "connected".
    Q_PROPERTY(QString codexBelow READ codexBelow NOTIFY changed)
    Q_PROPERTY(QString codexErrorKey READ codexErrorKey NOTIFY changed)
    /// What stands under a connected Codex without a prompt: the Agents page's trust line.
    Q_PROPERTY(QString codexConnectedKey READ codexConnectedKey NOTIFY changed)
    /// "prompt", "asking", "declined", "granted" or "".
    Q_PROPERTY(QString trustPresentation READ trustPresentation NOTIFY changed)
    Q_PROPERTY(bool trustFailed READ trustFailed NOTIFY changed)
    Q_PROPERTY(QString trustFailureNoteKey READ trustFailureNoteKey NOTIFY changed)
    Q_PROPERTY(bool hasUsageBridge READ hasUsageBridge NOTIFY changed)
    Q_PROPERTY(bool usageEnabled READ usageEnabled NOTIFY changed)
    Q_PROPERTY(bool usageSwitchEnabled READ usageSwitchEnabled NOTIFY changed)
    Q_PROPERTY(QString statusLineNoteKey READ statusLineNoteKey NOTIFY changed)
    Q_PROPERTY(QString usageFailureKey READ usageFailureKey NOTIFY changed)
    Q_PROPERTY(bool showsMoveNote READ showsMoveNote NOTIFY changed)
    Q_PROPERTY(bool buttonsEnabled READ buttonsEnabled NOTIFY changed)
    Q_PROPERTY(bool escapeEnabled READ escapeEnabled NOTIFY changed)
    /// The last sentence said; the alert line shows it to assistive technology.
    Q_PROPERTY(QString announcement READ announcement NOTIFY announced)

public:
    QmlOnboardingCard(std::shared_ptr<OnboardingCardModel> model, std::shared_ptr<CodexHookTrustModel> trust,
                      bool showsMoveNote, QObject* parent = nullptr);
    ~QmlOnboardingCard() override;

    QVariantList agents() const;
    double listHeight() const;
    bool scrollInventory() const { return card_.scrollInventory; }
    bool hasCodex() const { return card_.codex.has_value(); }
    bool codexEnabled() const { return card_.codex && card_.codex->enabled; }
    QString codexCaptionKey() const;
    bool codexSwitchEnabled() const;
    QString codexBelow() const;
    QString codexErrorKey() const;
    QString codexConnectedKey() const;
    QString trustPresentation() const;
    bool trustFailed() const { return card_.codexTrust && card_.codexTrust->failed; }
    QString trustFailureNoteKey() const;
    bool hasUsageBridge() const { return card_.usageBridge.has_value(); }
    bool usageEnabled() const { return card_.usageBridge && card_.usageBridge->enabled; }
    bool usageSwitchEnabled() const;
    QString statusLineNoteKey() const;
    QString usageFailureKey() const;
    bool showsMoveNote() const { return card_.showsMoveNote; }
    bool buttonsEnabled() const;
    bool escapeEnabled() const;
    QString announcement() const { return announcement_; }

    Q_INVOKABLE void setCodexEnabled(bool on);
    Q_INVOKABLE void setUsageBridgeEnabled(bool on);
    /// Escape: calls done unless Codex is changing.
    Q_INVOKABLE void escape();
    Q_INVOKABLE void done();
    Q_INVOKABLE void openAgents();
    Q_INVOKABLE void allowTrust();
    Q_INVOKABLE void declineTrust();
    Q_INVOKABLE void reopenTrust();

    OnboardingWindowContent& content() { return *content_; }

Q_SIGNALS:
    void changed();
    void announced();

private:
    std::unique_ptr<OnboardingWindowContent> content_;
    OnboardingCardInputs card_;
    QString announcement_;
};

} // namespace vidav
