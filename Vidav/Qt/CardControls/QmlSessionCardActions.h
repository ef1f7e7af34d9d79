// One card's controls for QML: what they show (parked, waiting, pinned) and the actions of
// `SessionCardActions`, built afresh from the state on each of its change notices so the inline keys name the
// request on screen. It holds the roles those actions reach: it reads the card and listens to its changes
// through the cards read, finds the inline request among the prompt answers' queue and the pin key and pins
// in the arrangement, and hands all of them, with the card actions and the jump records, to each build.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelPromptAnswers.h"
#include "Vidav/CardControls/SessionCardActions.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlSessionCardActions final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SessionCardActionsModel)
    QML_UNCREATABLE("The card owns its actions")
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    Q_PROPERTY(bool parked READ parked NOTIFY cardChanged)
    Q_PROPERTY(bool needsInput READ needsInput NOTIFY cardChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY cardChanged)
    Q_PROPERTY(QString inlinePromptId READ inlinePromptId NOTIFY cardChanged)

public:
    /// `defaults` is where the pin lists are stored.
    QmlSessionCardActions(SessionCardActions::Roles roles, std::string sessionId, SettingsBackend& defaults,
                          QObject* parent = nullptr);
    ~QmlSessionCardActions() override;

    QString sessionId() const { return QString::fromStdString(actions_.sessionId()); }
    bool parked() const;
    bool needsInput() const;
    bool pinned() const;
    QString inlinePromptId() const { return QString::fromStdString(actions_.inlinePromptId().value_or("")); }

    Q_INVOKABLE void dismissNeedsYou() { actions_.dismissNeedsYou(); }
    Q_INVOKABLE void togglePriority() { actions_.togglePriority(); }
    Q_INVOKABLE void archive() { actions_.archive(); }
    Q_INVOKABLE void togglePin() { actions_.togglePin(defaults_); }
    Q_INVOKABLE bool performAccessibilityAction(const QString& name) {
        return actions_.performAccessibilityAction(name.toStdString(), defaults_);
    }

Q_SIGNALS:
    void cardChanged();

private:
    SessionCardActions build() const;

    SessionCardActions::Roles roles_;
    std::string sessionId_;
    SettingsBackend& defaults_;
    SessionCardActions actions_;
    PanelCardReads::ObserverId observer_ = 0;
};

} // namespace vidav
