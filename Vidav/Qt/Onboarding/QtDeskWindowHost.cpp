#include "Vidav/Qt/Onboarding/QtDeskWindowHost.h"

#include "Vidav/Qt/Support/ApplicationMark.h"
#include "ZovirOrez/Support/Log.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace vidav {
namespace {

const Logger& deskHostLogger() {
    static const Logger logger("DeskWindow");
    return logger;
}

DeskRect deskRect(const QRect& rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

QColor qtColor(const ThemeColor& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

/// A window the user sees with a title bar: the panel, its tooltips and menus are frameless or popups.
bool isTitled(const QWindow& window) {
    const Qt::WindowFlags flags = window.flags();
    const Qt::WindowType type = window.type();
    return window.isVisible() && !(flags & Qt::FramelessWindowHint) &&
           (type == Qt::Window || type == Qt::Dialog);
}

} // namespace

QtDeskWindowHost::QtDeskWindowHost(QQmlEngine& engine, DeskWindowController& controller, MainQueue& mainQueue,
                                   ContentBuilder content)
    : engine_(engine), controller_(controller), build_(std::move(content)) {
    controller_.install(*this, mainQueue);
}

QtDeskWindowHost::~QtDeskWindowHost() {
    controller_.uninstall();
    if (window_) {
        QObject::disconnect(window_, nullptr, nullptr, nullptr);
        delete window_.data();
    }
    owned_.clear();
}

void QtDeskWindowHost::buildWindow(const DeskWindowLook& look) {
    dropWindow();
    auto* window = new QQuickWindow;
    window_ = window;
    // A title bar with only the close button: no resizing, no minimising, no maximising.
    window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setColor(qtColor(look.background));
    window->setProperty("deskAppearance", look.appearance == DeskAppearance::dark ? "dark" : "light");
    // The platform window first: a title given before it exists is formatted again when it is made.
    window->create();
    window->setTitle(QString::fromStdString(look.title));
    window->setIcon(ApplicationMark::icon());
    setContentSize(look.contentSize);

    DeskWindowContent content = build_ ? build_() : DeskWindowContent{};
    owned_ = std::move(content.owned);
    if (!content.document.isEmpty()) {
        QQmlComponent component(&engine_);
        component.setData(content.document.toUtf8(), QUrl());
        QObject* root =
            component.isReady() ? component.createWithInitialProperties(content.initialProperties) : nullptr;
        content_ = qobject_cast<QQuickItem*>(root);
        if (!content_) {
            deskHostLogger().error(std::string("Cannot build a window's content: ") +
                                   (root ? "it is not an item" : component.errorString().toStdString()));
            delete root;
        }
    }
    if (content_) {
        QQmlEngine::setObjectOwnership(content_, QQmlEngine::CppOwnership);
        content_->setParent(window->contentItem());
        content_->setParentItem(window->contentItem());
        content_->setWidth(look.contentSize.width);
        QObject::connect(content_, &QQuickItem::implicitHeightChanged, window, [this] {
            if (content_)
                controller_.contentMeasured(content_->implicitHeight());
        });
        controller_.contentMeasured(content_->implicitHeight());
    }
    // The window manager's answer to a resize may move the frame after the resize has returned.
    QObject::connect(window, &QWindow::yChanged, window, [this] { controller_.windowFrameChanged(); });
    QObject::connect(window, &QWindow::heightChanged, window, [this] { controller_.windowFrameChanged(); });
    QObject::connect(window, &QWindow::visibleChanged, window, [this](bool visible) {
        if (visible)
            return;
        controller_.windowWillClose();
        dropWindow();
    });
}

void QtDeskWindowHost::frontWindow() {
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void QtDeskWindowHost::closeWindow() {
    if (window_)
        window_->close();
}

std::optional<DeskRect> QtDeskWindowHost::windowFrame() const {
    if (!window_)
        return std::nullopt;
    return deskRect(window_->frameGeometry());
}

void QtDeskWindowHost::moveWindowFrame(double x, double y) {
    if (window_)
        window_->setFramePosition(QPoint(qRound(x), qRound(y)));
}

void QtDeskWindowHost::setContentSize(DeskSize size) {
    if (!window_)
        return;
    const QSize fixed(qRound(size.width), qRound(size.height));
    // The same least and most size: the window manager offers no resizing.
    window_->setMinimumSize(fixed);
    window_->setMaximumSize(fixed);
    window_->resize(fixed);
    if (content_)
        content_->setWidth(size.width);
}

std::optional<DeskRect> QtDeskWindowHost::windowScreenArea() const {
    const QScreen* screen = window_ ? window_->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return deskRect(screen->availableGeometry());
}

std::optional<DeskRect> QtDeskWindowHost::mainScreenArea() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return deskRect(screen->availableGeometry());
}

void QtDeskWindowHost::presentAsRegularApplication() {
    // A normal top-level window gets its own taskbar entry; the mark makes it the application's.
    ApplicationMark::applyToApplication();
}

bool QtDeskWindowHost::titledWindowVisible() const {
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (isTitled(*window))
            return true;
    return false;
}

void QtDeskWindowHost::presentAsAccessoryApplication() {
    // Nothing stays behind on this desktop: the taskbar entry went with the window, and the panel and the
    // tray item never had one.
}

void QtDeskWindowHost::dropWindow() {
    if (window_) {
        QObject::disconnect(window_, nullptr, nullptr, nullptr);
        if (content_)
            QObject::disconnect(content_, nullptr, nullptr, nullptr);
        window_->deleteLater();
    }
    window_ = nullptr;
    content_ = nullptr;
    // The content goes with its window on the next turn; what it reads goes after it.
    for (auto& object : owned_)
        object.release()->deleteLater();
    owned_.clear();
}

} // namespace vidav
