// One card's inline permission block for QML: the request at the card's place in the permission queue, its
// label, summary, keys and tool details, rebuilt on each change of the cards or the queue. The keys answer
// through the card's inline keys with the request's own prompt id. It holds two roles: the cards read (the
// card's record and the change notices) and the prompt answers (the queue and the answers its keys give).
#pragma once

#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelPromptAnswers.h"
#include "Vidav/Card/InlinePermissionBlock.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace vidav {

class QmlInlinePermission final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(InlinePermissionModel)
    QML_UNCREATABLE("The card owns its inline block")
    Q_PROPERTY(bool shown READ shown NOTIFY blockChanged)
    Q_PROPERTY(bool isHead READ isHead NOTIFY blockChanged)
    Q_PROPERTY(QString queueLabel READ queueLabel NOTIFY blockChanged)
    Q_PROPERTY(QString spokenQueueLabel READ spokenQueueLabel NOTIFY blockChanged)
    Q_PROPERTY(bool showsSubTaskMark READ showsSubTaskMark NOTIFY blockChanged)
    Q_PROPERTY(QString subTaskLabel READ subTaskLabel NOTIFY blockChanged)
    Q_PROPERTY(QString persistenceNote READ persistenceNote NOTIFY blockChanged)
    Q_PROPERTY(QString summaryKind READ summaryKind NOTIFY blockChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY blockChanged)
    Q_PROPERTY(QVariantList detailRows READ detailRows NOTIFY blockChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY blockChanged)
    Q_PROPERTY(double smallFontSize READ smallFontSize NOTIFY blockChanged)

public:
    /// `settings` holds "contentFontSize".
    QmlInlinePermission(PanelCardReads& reads, PanelPromptAnswers& prompts, std::string sessionId,
                        const SettingsBackend& settings, QObject* parent = nullptr);
    ~QmlInlinePermission() override;

    bool shown() const { return block_.has_value(); }
    bool isHead() const { return block_ && block_->isHead; }
    QString queueLabel() const;
    QString spokenQueueLabel() const;
    bool showsSubTaskMark() const { return block_ && block_->showsSubTaskMark; }
    QString subTaskLabel() const;
    QString persistenceNote() const;
    QString summaryKind() const;
    QString summaryText() const;
    QVariantList detailRows() const;
    double fontSize() const;
    double smallFontSize() const;

    /// The keys in order, each {action, title, fill, enabled, fontSize, fillOpacity, rimOpacity, opacity}.
    Q_INVOKABLE QVariantList keys(bool detailsOpen) const;
    /// Runs a key's action ("allowOnce", "always", "deny"); a key that is not enabled does nothing.
    Q_INVOKABLE void press(const QString& action);

Q_SIGNALS:
    void blockChanged();

private:
    void rebuild();

    PanelCardReads& reads_;
    PanelPromptAnswers& prompts_;
    std::string sessionId_;
    const SettingsBackend& settings_;
    std::optional<InlinePermissionBlock> block_;
    std::optional<std::string> promptId_;
    std::optional<std::string> tool_;
    std::optional<JSONValue> toolInput_;
    PanelCardReads::ObserverId observer_ = 0;
};

} // namespace vidav
