// One card's agent-list caption for QML: whether it shows, its text and the answer hint, told when they move.
#pragma once

#include "Vidav/AppState/PanelCardReads.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <utility>

namespace vidav {

class QmlClaudeAgentListCaption final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ClaudeAgentListCaptionModel)
    QML_UNCREATABLE("The card owns its caption")
    Q_PROPERTY(bool shown READ shown NOTIFY captionChanged)
    Q_PROPERTY(QString text READ text NOTIFY captionChanged)
    Q_PROPERTY(int maximumLines READ maximumLines CONSTANT)
    /// Where to answer when the card cannot jump: "Answer in Claude Code" or the agent view's hint; empty
    /// otherwise.
    Q_PROPERTY(QString hint READ hint NOTIFY captionChanged)

public:
    QmlClaudeAgentListCaption(PanelCardReads& reads, std::string sessionId, QObject* parent = nullptr);
    ~QmlClaudeAgentListCaption() override;

    bool shown() const;
    QString text() const;
    int maximumLines() const;
    QString hint() const;

Q_SIGNALS:
    void captionChanged();

private:
    PanelCardReads& reads_;
    std::string sessionId_;
    PanelCardReads::ObserverId observer_ = 0;
    /// The text and hint QML was last told of.
    std::pair<QString, QString> shown_;
};

} // namespace vidav
