#include "Vidav/Qt/Panel/StatusItemController.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/NotchIconButton.h"
#include "Vidav/Qt/Support/ApplicationMark.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vidav {
namespace {

const Logger logger("StatusItem");
constexpr const char* settingKey = "hideWhenNoSession";
constexpr int iconSide = 18;

QIcon applicationIcon() {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme("vidav");
    if (icon.isNull())
        icon = ApplicationMark::icon();
    if (icon.isNull()) {
        // A tray host shows nothing for an empty icon: a plain square when even the mark cannot be read.
        QPixmap mark(iconSide, iconSide);
        mark.fill(QColor(0x22, 0x22, 0x22));
        icon = QIcon(mark);
    }
    return QIcon(icon.pixmap(iconSide, iconSide));
}

} // namespace

StatusItemController::StatusItemController(SettingsBackend& settings, MainQueue& mainQueue,
                                           PanelButtonActions* actions, NoticeSink notice)
    : settings_(settings), mainQueue_(mainQueue), actions_(actions), notice_(std::move(notice)) {
    if (!notice_)
        notice_ = [](std::string_view line) { logger.notice(line); };
}

StatusItemController::~StatusItemController() {
    *alive_ = false;
    if (observation_)
        settings_.removeKeyObserver(*observation_);
}

void StatusItemController::syncVisibility() {
    if (settings_.boolean(settingKey).value_or(false)) {
        showItem();
        return;
    }
    if (trayIcon_) {
        trayIcon_->hide();
        trayIcon_.reset();
    }
}

void StatusItemController::showItem() {
    if (trayIcon_)
        return;
    // Without a tray host the item is still kept, as for an item that cannot draw: Qt shows it once a host
    // starts.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !loggedNoTray_) {
        loggedNoTray_ = true;
        notice_("No system tray is running; the status item appears when one starts");
    }
    trayIcon_ = std::make_unique<QSystemTrayIcon>(applicationIcon());
    trayIcon_->setToolTip(tooltip);
    trayIcon_->setContextMenu(menu());
    trayIcon_->show();
}

void StatusItemController::startObserving() {
    if (observation_)
        return;
    std::weak_ptr<bool> alive = alive_;
    observation_ = settings_.observeKey(settingKey, [this, alive] {
        mainQueue_.post([this, alive] {
            if (const auto living = alive.lock(); living && *living)
                syncVisibility();
        });
    });
}

QMenu* StatusItemController::menu() {
    if (menu_)
        return menu_.get();
    const L10n& texts = L10n::shared();
    menu_ = std::make_unique<QMenu>();
    QObject::connect(menu_->addAction(QString::fromStdString(texts["settings_ellipsis"])),
                     &QAction::triggered, this, [this] { openSettings(); });
    menu_->addSeparator();
    QObject::connect(menu_->addAction(QString::fromStdString(texts["quit"])), &QAction::triggered, this,
                     [this] { quitApp(); });
    return menu_.get();
}

void StatusItemController::openSettings() {
    std::weak_ptr<bool> alive = alive_;
    mainQueue_.post([this, alive] {
        if (const auto living = alive.lock(); living && *living && actions_)
            actions_->showSettings();
    });
}

void StatusItemController::quitApp() {
    if (actions_)
        actions_->terminate();
}

} // namespace vidav
