// The Shortcuts page's model for ShortcutsPage.qml: the master switch, the rows as `ShortcutsPage` builds
// them, and the key filter that feeds the recorder. The filter is the application's while, and only while,
// a row records: it takes every key press (and the shortcut check before it) so no key reaches a control.
#pragma once

#include "Vidav/SettingsUI/ShortcutsPage.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

namespace vidav {

class QmlShortcutsPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShortcutsModel)
    QML_UNCREATABLE("The settings view builds the Shortcuts page's model")
    Q_PROPERTY(bool shortcutsEnabled READ shortcutsEnabled WRITE setShortcutsEnabled NOTIFY changed)
    /// The rows: {action, identity, title, description, conflict, control ("recording", "keyCap" or
    /// "record"), keyCap}, in declared order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    /// The desktop's orange: the recording badge and the conflict line.
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)

public:
    QmlShortcutsPage(ShortcutsPage::Services services, QObject* parent = nullptr);
    ~QmlShortcutsPage() override;

    bool shortcutsEnabled() const { return page_.shortcutsEnabled(); }
    void setShortcutsEnabled(bool enabled) { page_.setShortcutsEnabled(enabled); }
    QVariantList rows() const;
    QColor orange() const;
    bool recording() const { return page_.recordingAction().has_value(); }

    Q_INVOKABLE void startRecording(const QString& action);
    Q_INVOKABLE void clear(const QString& action);

    /// The press as the recorder reads it: the key's code in the bindings' table (Escape 53; Tab, Return and
    /// the arrows their own codes; a modifier key alone none) and the held modifiers as stored flags.
    static RecorderKeyPress recorderKey(const QKeyEvent& event);
    /// Whether the key filter is in place (tests look).
    bool filtering() const { return filtering_; }
    const ShortcutsPage& page() const { return page_; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pageChanged();
    void followRecording();

    ShortcutsPage page_;
    bool filtering_ = false;
};

} // namespace vidav
