// The tray item shown while "hideWhenNoSession" is on, when the panel may have no surface left: the
// application's icon with a menu of two entries, Settings… and Quit.
#pragma once

#include "Vidav/Shell/ShellPorts.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QMenu;
class QSystemTrayIcon;

namespace vidav {

class MainQueue;
class PanelButtonActions;

class StatusItemController final : public QObject, public StatusItemSteps {
public:
    /// Where the controller's notices go; the component's log when not given.
    using NoticeSink = std::function<void(std::string_view)>;

    /// `settings`, `mainQueue` and `actions` (the settings window's showing and the application's normal
    /// termination path; none: the entries do nothing) outlive the controller. A QApplication must exist.
    StatusItemController(SettingsBackend& settings, MainQueue& mainQueue, PanelButtonActions* actions,
                         NoticeSink notice = {});
    ~StatusItemController() override;

    /// Shows the item while the setting is on and removes it while it is off; idempotent.
    void syncVisibility() override;
    /// Re-syncs on every change of "hideWhenNoSession", on the main queue.
    void startObserving() override;

    /// The menu entries' actions.
    void openSettings();
    void quitApp();

    /// The item while it is shown.
    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }
    /// The menu, built on first use and titled then.
    QMenu* menu();

    static constexpr const char* tooltip = "Quillmere";

private:
    void showItem();

    SettingsBackend& settings_;
    MainQueue& mainQueue_;
    PanelButtonActions* actions_;
    NoticeSink notice_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<QMenu> menu_;
    std::optional<SettingsBackend::KeyObserverID> observation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool loggedNoTray_ = false;
};

} // namespace vidav
