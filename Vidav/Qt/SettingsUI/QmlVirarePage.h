// The Virare page's model for VirarePage.qml: the two master rows, the card and chime switches and the two
// mascot picks as `VirarePage` has them, with `revision` rising at every change so bindings to the invokables
// read again. It also tells the chat app's section when the application becomes active again, when the user
// may come back from granting the permission. It decides nothing itself.
#pragma once

#include "Vidav/SettingsUI/VirarePage.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlVirarePage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VirareModel)
    QML_UNCREATABLE("The settings view builds the Virare page's model")
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool virareExists READ virareExists NOTIFY changed)
    Q_PROPERTY(bool virareEnabled READ virareEnabled WRITE setVirareEnabled NOTIFY changed)
    Q_PROPERTY(bool chatExists READ chatExists NOTIFY changed)
    Q_PROPERTY(bool chatEnabled READ chatEnabled WRITE setChatEnabled NOTIFY changed)
    Q_PROPERTY(bool showsChatHint READ showsChatHint NOTIFY changed)
    Q_PROPERTY(bool showsCardTagSwitches READ showsCardTagSwitches NOTIFY changed)
    Q_PROPERTY(bool showsAskChimeSwitch READ showsAskChimeSwitch NOTIFY changed)
    /// Each pick row: {label, showsNote, note, options [{title, tag, header}], index}.
    Q_PROPERTY(QVariantMap virarePick READ virarePick NOTIFY changed)
    Q_PROPERTY(QVariantMap chatPick READ chatPick NOTIFY changed)

public:
    QmlVirarePage(VirarePage::Services services, QObject* parent = nullptr);

    int revision() const { return revision_; }
    bool virareExists() const { return page_.virareExists(); }
    bool virareEnabled() const { return page_.virareEnabled(); }
    void setVirareEnabled(bool enabled) { page_.setVirareEnabled(enabled); }
    bool chatExists() const { return page_.chat().exists(); }
    bool chatEnabled() const { return page_.chat().enabled(); }
    void setChatEnabled(bool enabled) { page_.chat().setEnabled(enabled); }
    bool showsChatHint() const { return page_.chat().showsHint(); }
    bool showsCardTagSwitches() const { return page_.showsCardTagSwitches(); }
    bool showsAskChimeSwitch() const { return page_.showsAskChimeSwitch(); }
    QVariantMap virarePick() const { return pickRow(page_.virarePick()); }
    QVariantMap chatPick() const { return pickRow(page_.chatPick()); }

    Q_INVOKABLE bool isOn(const QString& key) const { return page_.isOn(key.toStdString()); }
    Q_INVOKABLE void setOn(const QString& key, bool on) { page_.setOn(key.toStdString(), on); }
    /// A row of a pick chosen by its index in the row's options; a collection's title chooses nothing.
    Q_INVOKABLE void choosePick(const QString& source, int index);
    Q_INVOKABLE void requestAccess() { page_.chat().requestAccess(); }

    VirarePage& page() { return page_; }

Q_SIGNALS:
    void changed();

private:
    static QVariantMap pickRow(const CreaturePickRow& row);
    void pageChanged();

    int revision_ = 0;
    VirarePage page_;
};

} // namespace vidav
