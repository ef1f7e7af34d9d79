// The settings window view's model for SettingsWindow.qml: the selected page, the search, the sidebar's
// groups, the header and the mascot menu, as `SettingsViewState` decides them. It decides nothing itself.
#pragma once

#include "Vidav/Qt/Support/FileReveal.h"
#include "Vidav/SettingsUI/SettingsViewState.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlSettingsView final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsViewModel)
    QML_UNCREATABLE("The settings window controller builds the view's model")

    Q_PROPERTY(QString selectedPage READ selectedPage NOTIFY changed)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY changed)
    Q_PROPERTY(QString selectedIcon READ selectedIcon NOTIFY changed)
    Q_PROPERTY(QColor selectedChip READ selectedChip NOTIFY changed)
    /// The QML type of the selected page's body.
    Q_PROPERTY(QString selectedBody READ selectedBody NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY changed)
    /// The sidebar: a list of groups, each a list of rows {page, title, icon, chip}.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    /// The mascot menu: {title, value, section}, and the value chosen now.
    Q_PROPERTY(QVariantList footOptions READ footOptions NOTIFY changed)
    Q_PROPERTY(QString idleSpecies READ idleSpecies NOTIFY changed)
    Q_PROPERTY(QString footTooltip READ footTooltip NOTIFY changed)
    /// The Remote page's hosts, forms and buttons; null when the application handed no hosts over.
    Q_PROPERTY(QObject* remoteHosts READ remoteHosts CONSTANT)

public:
    QmlSettingsView(SettingsViewState::Inputs inputs, QObject* parent = nullptr);

    QString selectedPage() const;
    QString selectedTitle() const;
    QString selectedIcon() const;
    QColor selectedChip() const;
    QString selectedBody() const;
    QString searchText() const;
    void setSearchText(const QString& text);
    QString searchPlaceholder() const;
    QVariantList groups() const;
    QVariantList footOptions() const;
    QString idleSpecies() const;
    QString footTooltip() const;
    /// A new Shortcuts page's model owned by `owner` (the page item), which re-registers the hot keys through
    /// the controller's hook; and a new Sound page's model over the controller's sound player.
    Q_INVOKABLE QObject* newShortcutsPage(QObject* owner);
    Q_INVOKABLE QObject* newSoundPage(QObject* owner);
    /// A new Usage page's model owned by `owner`, over the controller's meters and usage links.
    Q_INVOKABLE QObject* newUsagePage(QObject* owner);
    QObject* remoteHosts() const { return remoteHosts_; }

    /// The content is on screen: takes a pending request and titles the window.
    void contentShown();
    /// The window closed: the view takes no more requests.
    void contentHidden();
    /// A new Agents page's model owned by `owner` (the page item), its state fresh as each showing of the
    /// page wants; null without the installers' queue or the status walk, which a process may lack.
    Q_INVOKABLE QObject* newAgentsPage(QObject* owner);
    /// A new Behaviour page's model owned by `owner`, over the cards the controller was handed (none without
    /// application state).
    Q_INVOKABLE QObject* newBehaviorPage(QObject* owner);
    /// A new Virare page's model owned by `owner`, over the view's cast and the controller's chat app.
    Q_INVOKABLE QObject* newVirarePage(QObject* owner);
    /// A new Mascots page's model owned by `owner`, over the view's cast and the controller's cards.
    Q_INVOKABLE QObject* newMascotsPage(QObject* owner);
    /// New models of the General, Focus, Notifications and Labs pages owned by `owner`: the General page's
    /// over the system's screens and autostart entry, the Notifications page's over the controller's quiet
    /// state, the Labs page's over its updater.
    Q_INVOKABLE QObject* newGeneralPage(QObject* owner);
    Q_INVOKABLE QObject* newFocusPage(QObject* owner);
    Q_INVOKABLE QObject* newNotificationsPage(QObject* owner);
    Q_INVOKABLE QObject* newLabsPage(QObject* owner);
    /// A new Appearance page's model owned by `owner`, with the density strip's miniature over the sample
    /// state.
    Q_INVOKABLE QObject* newAppearancePage(QObject* owner);
    /// A new About page's model owned by `owner`, over the controller's updater, usage statistics and
    /// what's-new window; it looks the release notes up at once.
    Q_INVOKABLE QObject* newAboutPage(QObject* owner);
    Q_INVOKABLE void select(const QString& page);
    Q_INVOKABLE void chooseIdleSpecies(const QString& value);

    const SettingsViewState& state() const { return state_; }
    /// How the Agents page shows a configuration file; tests put a recorder in.
    void setFileReveal(FileReveal reveal) { fileReveal_ = std::move(reveal); }

Q_SIGNALS:
    void changed();

private:
    SettingsViewState state_;
    SettingsWindowController& controller_;
    QObject* remoteHosts_ = nullptr;
    FileReveal fileReveal_ = FileReveal::system();
};

} // namespace vidav
