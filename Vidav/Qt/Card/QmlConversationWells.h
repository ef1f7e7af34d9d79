// The conversation wells for QML: the centre's open well and runs, the inputs cards and wells report, a
// session's turns as escaped text, and the well's measures. Decides nothing of its own.
#pragma once

#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/Card/ConversationPreviewCenter.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class MainQueue;
class ReduceMotionSetting;
class SettingsBackend;
struct StyledText;

/// `text` as markup for a Text item in its styled format: every character of the text escaped, line breaks
/// and runs of spaces kept, bold, italics and code tinted by our own tags only. Links show their text and
/// never open; nothing in it loads an image or any other resource.
QString chatTextMarkup(const StyledText& text);

class QmlConversationWells final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConversationWells)
    QML_UNCREATABLE("The application's one centre is handed to the views")
    Q_PROPERTY(QString openSessionId READ openSessionId NOTIFY changed)
    Q_PROPERTY(QString closingSessionId READ closingSessionId NOTIFY changed)
    Q_PROPERTY(bool settling READ settling NOTIFY changed)
    /// The visible turns area and the open drawer for the stored "conversationWellHeight".
    Q_PROPERTY(double pageHeight READ pageHeight NOTIFY changed)
    Q_PROPERTY(double drawerHeight READ drawerHeight NOTIFY changed)

public:
    QmlConversationWells(ConversationPreviewCenter& center, PanelCardReads& reads, SettingsBackend& settings,
                         QObject* parent = nullptr);
    ~QmlConversationWells() override;

    /// The one centre's services on this desktop: the pointer where Qt's cursor is, the wells' opening and
    /// closing still under `reduceMotion`. `queue`, `settings` and `reduceMotion` outlive the centre.
    static ConversationPreviewCenter::Services centreServices(MainQueue& queue, SettingsBackend& settings,
                                                              const ReduceMotionSetting& reduceMotion);

    QString openSessionId() const;
    QString closingSessionId() const;
    bool settling() const;
    double pageHeight() const;
    double drawerHeight() const;

    /// The drawer's progress now; whether the session's drawer is moving (the frame driver runs only then).
    Q_INVOKABLE double reveal(const QString& sessionId) const;
    Q_INVOKABLE bool moving(const QString& sessionId) const;
    Q_INVOKABLE bool isCharged(const QString& sessionId) const;

    Q_INVOKABLE void hover(const QString& card, bool entered, bool eligible);
    Q_INVOKABLE void toggle(const QString& card);
    Q_INVOKABLE void cardAppeared(const QString& card);
    Q_INVOKABLE void cardDisappeared(const QString& card);
    Q_INVOKABLE void pointerLeftTheCards();
    Q_INVOKABLE void handDismiss();

    /// {total, gap, body, drawsChrome} of the drawer at `reveal`.
    Q_INVOKABLE QVariantMap drawer(double reveal) const;
    /// The session's turns, oldest first: {markup, isUser, tail}.
    Q_INVOKABLE QVariantList turns(const QString& sessionId) const;
    /// The page column: {offsets, total} for the rows' heights and single-line heights.
    Q_INVOKABLE QVariantMap plan(const QVariantList& heights, const QVariantList& singleLineHeights) const;
    /// The tail window: {height, textTop, fadeHeight} for a text `fullHeight` high at line `pitch`.
    Q_INVOKABLE QVariantMap tailWindow(double fullHeight, double pitch) const;

    /// A card's chat row: its markup, and the lines it shows (0: all) by "aiMessageLines".
    Q_INVOKABLE QString chatRowMarkup(const QString& text, bool isUser) const;
    Q_INVOKABLE int chatRowLines(bool isUser) const;
    /// The disclosure: {rotation, labelKey, innerGlow, outerGlow, opacity}.
    Q_INVOKABLE QVariantMap disclosure(bool isOpen, bool atRest, bool hovered) const;

Q_SIGNALS:
    void changed();
    /// The sessions' messages may have changed.
    void turnsChanged();

private:
    ConversationPreviewCenter& center_;
    PanelCardReads& reads_;
    SettingsBackend& settings_;
    int centerObserver_ = 0;
    PanelCardReads::ObserverId stateObserver_ = 0;
};

} // namespace vidav
