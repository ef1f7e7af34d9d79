// The hook-trust model as QML sees it: what the prompt and the settings section show, and their actions.
#pragma once

#include "Vidav/CodexTrust/CodexHookTrustModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vidav {

/// A thin adapter over `CodexHookTrustModel`; it decides nothing and re-reads the model on each of its
/// change notices.
class QmlCodexHookTrust final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CodexHookTrust)
    QML_UNCREATABLE("The application owns the hook-trust model")
    /// "prompt", "asking", "declined", "granted", or "" when the prompt area shows nothing.
    Q_PROPERTY(QString presentation READ presentation NOTIFY changed)
    /// Only with "prompt": the last grant failed, so the note and the steps show.
    Q_PROPERTY(bool promptFailed READ promptFailed NOTIFY changed)
    /// The note's localisation key after a failed grant; "" for none.
    Q_PROPERTY(QString failureNoteKey READ failureNoteKey NOTIFY changed)
    /// The settings row's state line key; "" for none.
    Q_PROPERTY(QString stateLineKey READ stateLineKey NOTIFY changed)
    /// The section shows the state line: it has one and the prompt does not already say "Connected".
    Q_PROPERTY(bool showsStateLine READ showsStateLine NOTIFY changed)
    /// The Codex row adds its own line of what to do in a terminal ("codex_hooks_trust_caption").
    Q_PROPERTY(bool showsTerminalCaption READ showsTerminalCaption NOTIFY changed)

public:
    explicit QmlCodexHookTrust(std::shared_ptr<CodexHookTrustModel> model, QObject* parent = nullptr);
    ~QmlCodexHookTrust() override;

    QString presentation() const;
    bool promptFailed() const;
    QString failureNoteKey() const;
    QString stateLineKey() const;
    bool showsStateLine() const;
    bool showsTerminalCaption() const { return model_->showsTerminalCaption(); }

    Q_INVOKABLE void allow();
    Q_INVOKABLE void notNow();
    Q_INVOKABLE void reopen();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<CodexHookTrustModel> model_;
    ObserverList::ID observer_ = 0;
};

} // namespace vidav
