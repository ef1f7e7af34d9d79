// One card's ask, hint and notice lines for QML: the texts and inks of `CardAskLines` over the card's record,
// re-read on each change of the state and told to QML only when they moved.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/Card/CardAskLines.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace vidav {

class QmlCardLines final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CardLinesModel)
    QML_UNCREATABLE("The card owns its lines")
    Q_PROPERTY(QString askHeadline READ askHeadline NOTIFY linesChanged)
    /// Whether the panel's Codex question controller answers this card's wait itself; the card sets it.
    Q_PROPERTY(bool codexPanelAnswers READ codexPanelAnswers WRITE setCodexPanelAnswers NOTIFY linesChanged)
    Q_PROPERTY(QString codexHint READ codexHint NOTIFY linesChanged)
    Q_PROPERTY(QString chatAppHint READ chatAppHint NOTIFY linesChanged)
    Q_PROPERTY(bool showsChildTask READ showsChildTask NOTIFY linesChanged)
    Q_PROPERTY(QString childTaskLabel READ childTaskLabel NOTIFY linesChanged)
    Q_PROPERTY(QString childTaskDetail READ childTaskDetail NOTIFY linesChanged)
    Q_PROPERTY(QString childTaskSpoken READ childTaskSpoken NOTIFY linesChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY linesChanged)
    Q_PROPERTY(QString failureMarkInk READ failureMarkInk NOTIFY linesChanged)
    Q_PROPERTY(QString failureTextInk READ failureTextInk NOTIFY linesChanged)
    Q_PROPERTY(QString serverWaitText READ serverWaitText NOTIFY linesChanged)
    Q_PROPERTY(QString limitStallText READ limitStallText NOTIFY linesChanged)

public:
    QmlCardLines(PanelCardReads& reads, PanelArrangement& arrangement, std::string sessionId,
                 QObject* parent = nullptr);
    ~QmlCardLines() override;

    QString askHeadline() const;
    bool codexPanelAnswers() const { return codexPanelAnswers_; }
    void setCodexPanelAnswers(bool answers);
    /// Empty unless the card is a Codex card.
    QString codexHint() const;
    QString chatAppHint() const;
    /// A child task's ask waits on this card.
    bool showsChildTask() const;
    QString childTaskLabel() const;
    QString childTaskDetail() const;
    QString childTaskSpoken() const;
    /// Empty without a failure.
    QString failureText() const;
    QString failureMarkInk() const;
    QString failureTextInk() const;
    QString serverWaitText() const;
    QString limitStallText() const;

Q_SIGNALS:
    void linesChanged();

private:
    const SessionSnapshot* card() const;
    /// Every line as QML reads it, in one list to compare.
    std::vector<QString> lines() const;
    void retell();
    std::optional<CardAskLines::FailureLine> failure() const;

    PanelCardReads& reads_;
    PanelArrangement& arrangement_;
    std::string sessionId_;
    bool codexPanelAnswers_ = false;
    PanelCardReads::ObserverId observer_ = 0;
    std::vector<QString> shown_;
};

} // namespace vidav
