#include "Vidav/Qt/SettingsUI/QtSettingsWindowHost.h"

#include "Vidav/DeskWindow/DeskWindowController.h"

#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/Qt/Support/ApplicationMark.h"
#include "ZovirOrez/Support/Log.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace vidav {
namespace {

const Logger& settingsHostLogger() {
    static const Logger logger("SettingsWindow");
    return logger;
}

/// Gives `window` exactly `title`. Qt appends the application's display name to every title it sets; the
/// settings window's title is the page's own, so the name is set aside while this one is set.
void setOwnTitle(QQuickWindow& window, const QString& title) {
    const QString displayName = QGuiApplication::applicationDisplayName();
    const bool named = displayName != QGuiApplication::applicationName();
    if (named)
        QGuiApplication::setApplicationDisplayName(QString(""));
    window.setTitle(title);
    if (named)
        QGuiApplication::setApplicationDisplayName(displayName);
}

} // namespace

QtSettingsWindowHost::QtSettingsWindowHost(QQmlEngine& engine, SettingsWindowController& controller,
                                           std::function<SettingsViewState::Inputs()> inputs)
    : engine_(engine), controller_(controller), inputs_(std::move(inputs)) {}

QtSettingsWindowHost::QtSettingsWindowHost(QQmlEngine& engine, SettingsWindowController& controller)
    : QtSettingsWindowHost(engine, controller,
                           [&controller] { return SettingsViewState::Inputs::processWide(controller); }) {}

QtSettingsWindowHost::~QtSettingsWindowHost() {
    if (window_) {
        QObject::disconnect(window_, nullptr, nullptr, nullptr);
        delete window_.data();
    }
}

std::optional<SettingsScreenSize> QtSettingsWindowHost::primaryScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return SettingsScreenSize{static_cast<double>(screen->geometry().width()),
                              static_cast<double>(screen->geometry().height())};
}

void QtSettingsWindowHost::openWindow(const SettingsWindowGeometry& geometry, const std::string& title) {
    dropWindow();
    view_ = std::make_unique<QmlSettingsView>(inputs_());
    QQmlComponent component(&engine_);
    component.setData("import Vidav\nSettingsWindow {}\n", QUrl());
    QObject* root = component.isReady()
                        ? component.createWithInitialProperties({{"view", QVariant::fromValue(view_.get())}})
                        : nullptr;
    window_ = qobject_cast<QQuickWindow*>(root);
    if (!window_) {
        settingsHostLogger().error(std::string("Cannot build the settings window: ") +
                                   (root ? "it is not a window" : component.errorString().toStdString()));
        delete root;
        view_.reset();
        controller_.windowWillClose();
        return;
    }
    // The platform window first: a title given before it exists is formatted again when it is made.
    window_->create();
    setOwnTitle(*window_, QString::fromStdString(title));
    window_->setIcon(ApplicationMark::icon());
    const QSize size(static_cast<int>(geometry.width), static_cast<int>(geometry.height));
    window_->resize(size);
    window_->setMinimumSize(
        QSize(static_cast<int>(geometry.minimumWidth), static_cast<int>(geometry.minimumHeight)));
    place();
    window_->show();
    window_->raise();
    window_->requestActivate();
    // The window manager's frame (its title bar above all) is known only once it has taken the window: with
    // its first frame the window is placed again, frame and all, so that none of it hangs off the screen.
    auto placedAgain = std::make_shared<QMetaObject::Connection>();
    *placedAgain = QObject::connect(window_, &QQuickWindow::frameSwapped, window_, [this, placedAgain] {
        QObject::disconnect(*placedAgain);
        place();
    });
    // The close button closes it for good: the controller hears first, then the window and its view go.
    QObject::connect(window_, &QWindow::visibleChanged, window_, [this](bool visible) {
        if (visible)
            return;
        if (view_)
            view_->contentHidden();
        controller_.windowWillClose();
        if (window_)
            window_->deleteLater();
        window_ = nullptr;
        if (view_)
            view_.release()->deleteLater();
    });
    view_->contentShown();
}

void QtSettingsWindowHost::place() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!window_ || screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = window_->frameMargins();
    // The whole frame on the screen: a content taller than what the frame leaves of it is made shorter.
    const int room = area.height() - frame.top() - frame.bottom();
    if (window_->height() > room && room >= window_->minimumHeight())
        window_->resize(window_->width(), room);
    const QSize outer = window_->size().grownBy(frame);
    const QPoint centred = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // Centred, unless the panel, which stays above every window, would cover its top.
    const double top = DeskWindowController::clearOfPanel(
        {double(area.x()), double(area.y()), double(area.width()), double(area.height())}, outer.height(),
        centred.y(), panel_ ? panel_->bottom() : std::nullopt);
    const int left = std::clamp(centred.x(), area.x(), std::max(area.x(), area.right() + 1 - outer.width()));
    window_->setFramePosition(QPoint(left, qRound(top)));
}

void QtSettingsWindowHost::frontWindow() {
    if (!window_)
        return;
    // A minimised window comes back as it was.
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void QtSettingsWindowHost::setWindowTitle(const std::string& title) {
    if (window_)
        setOwnTitle(*window_, QString::fromStdString(title));
}

void QtSettingsWindowHost::applyApplicationIcon() {
    ApplicationMark::applyToApplication();
}

void QtSettingsWindowHost::closeWindow() {
    if (window_)
        window_->close();
}

void QtSettingsWindowHost::dropWindow() {
    if (window_) {
        QObject::disconnect(window_, nullptr, nullptr, nullptr);
        window_->deleteLater();
    }
    window_ = nullptr;
    view_.reset();
}

} // namespace vidav
