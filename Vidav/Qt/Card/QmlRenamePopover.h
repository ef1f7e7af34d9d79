// One card's rename popover for QML: opens with the title the card shows, commits through
// `AppState::commitRename`, and reports every open and close (also the card going while it is open) to the
// state as a rename popover, which holds the panel open meanwhile.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/Card/KeyboardLoan.h"

#include <QObject>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

namespace vidav {

class QmlRenamePopover final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RenamePopoverModel)
    QML_UNCREATABLE("The card owns its rename popover")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// The card's draft: kept after a close, overwritten with the current title by the next open.
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)

public:
    /// `defaults` is where the names are stored.
    QmlRenamePopover(PanelCardReads& reads, PanelCardActions& actions, PanelArrangement& arrangement,
                     std::string sessionId, SettingsBackend& defaults, QObject* parent = nullptr);
    ~QmlRenamePopover() override;

    bool shown() const { return shown_; }
    QString draft() const { return draft_; }
    void setDraft(const QString& draft);

    /// The menu's "Rename Session…".
    Q_INVOKABLE void open();
    /// Return: hides the popover, then stores the text as typed (the state trims it).
    Q_INVOKABLE void commit(const QString& text);
    /// Escape, or a click outside: hides the popover and stores nothing.
    Q_INVOKABLE void cancel();
    /// The field in `window` wants the keyboard: the window is activated, and hiding the popover gives the
    /// keyboard back to the window that held it. Off X11 there is no one to borrow from.
    Q_INVOKABLE void lendKeyboard(QWindow* window);

Q_SIGNALS:
    void shownChanged();
    void draftChanged();

private:
    void hide();

    PanelCardReads& reads_;
    PanelCardActions& actions_;
    PanelArrangement& arrangement_;
    std::string sessionId_;
    SettingsBackend& defaults_;
    bool shown_ = false;
    QString draft_;
    PanelCardReads::ObserverId observer_ = 0;
    std::unique_ptr<KeyboardLoan::Desktop> desktop_;
    KeyboardLoan keyboard_;
};

} // namespace vidav
