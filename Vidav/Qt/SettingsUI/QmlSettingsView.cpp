#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"

#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Qt/SettingsUI/QmlAgentsPage.h"
#include "Vidav/Qt/SettingsUI/QmlRemoteHostsPage.h"
#include "Vidav/Qt/SettingsUI/QmlShortcutsPage.h"
#include "Vidav/Qt/SettingsUI/QmlSoundPage.h"
#include "Vidav/Qt/SettingsUI/QmlUsagePage.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace vidav {
namespace {

QColor chipQColor(SettingsPage page) {
    return QmlVidavTheme::color(SettingsPages::chipFill(SettingsPages::chipColor(page)));
}

QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QmlSettingsView::QmlSettingsView(SettingsViewState::Inputs inputs, QObject* parent)
    : QObject(parent), state_(inputs, [this] { Q_EMIT changed(); }), controller_(inputs.controller) {
    // A child: it stops following the hosts when the window's view goes.
    if (RemoteHostControl* hosts = inputs.controller.remoteManager())
        remoteHosts_ = new QmlRemoteHostsPage(*hosts, this);
}

QString QmlSettingsView::selectedPage() const {
    return qtText(rawValue(state_.selectedPage()));
}

QString QmlSettingsView::selectedTitle() const {
    return QString::fromStdString(state_.title(state_.selectedPage()));
}

QString QmlSettingsView::selectedIcon() const {
    return qtText(SettingsPages::icon(state_.selectedPage()));
}

QColor QmlSettingsView::selectedChip() const {
    return chipQColor(state_.selectedPage());
}

QString QmlSettingsView::selectedBody() const {
    return QString::fromStdString(SettingsViewState::pageBody(state_.selectedPage()));
}

QString QmlSettingsView::searchText() const {
    return QString::fromStdString(state_.searchText());
}

void QmlSettingsView::setSearchText(const QString& text) {
    state_.setSearchText(text.toStdString());
}

QString QmlSettingsView::searchPlaceholder() const {
    return QString::fromStdString(state_.searchPlaceholder());
}

QVariantList QmlSettingsView::groups() const {
    QVariantList groups;
    for (const auto& group : state_.visibleGroups()) {
        QVariantList rows;
        for (const SettingsPage page : group.pages)
            rows.append(QVariantMap{{"page", qtText(rawValue(page))},
                                    {"title", QString::fromStdString(state_.title(page))},
                                    {"icon", qtText(SettingsPages::icon(page))},
                                    {"chip", chipQColor(page)}});
        groups.append(QVariant(rows));
    }
    return groups;
}

QVariantList QmlSettingsView::footOptions() const {
    QVariantList options;
    for (const auto& option : state_.footOptions())
        options.append(QVariantMap{{"title", QString::fromStdString(option.title)},
                                   {"value", QString::fromStdString(option.value)},
                                   {"section", QString::fromStdString(option.section)}});
    return options;
}

QString QmlSettingsView::idleSpecies() const {
    return QString::fromStdString(state_.idleSpecies());
}

QString QmlSettingsView::footTooltip() const {
    return QString::fromStdString(state_.footTooltip());
}

QObject* QmlSettingsView::newShortcutsPage(QObject* owner) {
    auto* page = new QmlShortcutsPage(ShortcutsPage::Services{L10n::shared(), SettingsStore::defaults(),
                                                              [&controller = controller_] {
                                                                  if (controller.reregisterShortcuts())
                                                                      controller.reregisterShortcuts()();
                                                              }},
                                      owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

QObject* QmlSettingsView::newSoundPage(QObject* owner) {
    auto* page = new QmlSoundPage(
        SoundPage::Services{L10n::shared(), SettingsStore::defaults(), controller_.soundManager()}, owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

QObject* QmlSettingsView::newUsagePage(QObject* owner) {
    // The panel's phrases, read afresh in the current language at every lookup.
    static const L10nPanelStrings strings;
    auto* page = new QmlUsagePage(UsagePage::Services{L10n::shared(), SettingsStore::defaults(), strings,
                                                      controller_.accountMeters(), VidavClock::system(),
                                                      controller_.usagePageLinks()},
                                  owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

void QmlSettingsView::contentShown() {
    state_.contentShown();
}

void QmlSettingsView::contentHidden() {
    state_.contentHidden();
}

QObject* QmlSettingsView::newAgentsPage(QObject* owner) {
    InstallerQueue* installer = controller_.installerQueue();
    CLIStatusWalk* walk = CLIStatusWalk::shared();
    if (installer == nullptr || walk == nullptr)
        return nullptr;
    // Without the application state the answers row stores its switch and reads disconnected.
    AgentsPage::CodexAnswers codex = AgentsPage::CodexAnswers::of(controller_.codexCLIQuestions());
    QPointer<QmlSettingsView> view(this);
    auto* page = new QmlAgentsPage(
        AgentsPage::Services{L10n::shared(), SettingsStore::defaults(), AgentHookMutation::shared(),
                             *installer, *walk, std::move(codex),
                             [view] {
                                 if (view)
                                     view->state_.select(SettingsPage::virare);
                             },
                             nullptr, [] { return ConfigInstaller::claudeDesktopInstalled(); },
                             controller_.applyPluginSessionMode()},
        fileReveal_, controller_.codexHookTrust(), owner);
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

void QmlSettingsView::select(const QString& page) {
    if (const auto chosen = SettingsPages::fromRaw(page.toStdString()))
        state_.select(*chosen);
}

void QmlSettingsView::chooseIdleSpecies(const QString& value) {
    state_.chooseIdleSpecies(value.toStdString());
}

} // namespace vidav
