#include "X11PanelEvents.h"

#include "Vidav/Panel/PanelWindowController.h"
#include "Vidav/Qt/Support/QtX11.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace vidav {

namespace {

using QtX11::atom;
using QtX11::Reply;

/// Adds `mask` to the events this client takes from `window`, keeping what it took before (Qt's own).
void addEventMask(xcb_connection_t* connection, xcb_window_t window, std::uint32_t mask) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    if (!attributes)
        return;
    const std::uint32_t value = attributes->your_event_mask | mask;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &value);
}

} // namespace

X11PanelEvents::X11PanelEvents(PanelWindowController& controller, QQuickWindow& window, QObject* parent)
    : QObject(parent), controller_(controller), window_(&window) {
    window.installEventFilter(this);
    connect(&window, &QWindow::xChanged, this, [this] { controller_.windowDidMove(); });
    connect(&window, &QWindow::yChanged, this, [this] { controller_.windowDidMove(); });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { screensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { screensChanged(); });
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);

    auto* connection = QtX11::connection();
    if (connection == nullptr)
        return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    atomCurrentDesktop_ = atom(connection, "_NET_CURRENT_DESKTOP");
    atomActiveWindow_ = atom(connection, "_NET_ACTIVE_WINDOW");
    atomState_ = atom(connection, "_NET_WM_STATE");
    atomFullscreen_ = atom(connection, "_NET_WM_STATE_FULLSCREEN");
    atomPid_ = atom(connection, "_NET_WM_PID");
    addEventMask(connection, root_, XCB_EVENT_MASK_PROPERTY_CHANGE);

    // Presses anywhere, whoever gets them: raw events reach the root whatever window or grab takes the press.
    if (const auto* xinput = xcb_get_extension_data(connection, &xcb_input_id); xinput && xinput->present) {
        xinputOpcode_ = xinput->major_opcode;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        xcb_input_xi_select_events(connection, root_, 1, &select.head);
    }
    xcb_flush(connection);
    qGuiApp->installNativeEventFilter(this);
    activeWindowChanged();
}

X11PanelEvents::~X11PanelEvents() {
    if (qGuiApp != nullptr)
        qGuiApp->removeNativeEventFilter(this);
}

void X11PanelEvents::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { screensChanged(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { screensChanged(); });
}

void X11PanelEvents::screensChanged() {
    // Qt tells each screen's changes one by one; the controller hears one notice a turn.
    if (screenNoticePending_)
        return;
    screenNoticePending_ = true;
    QTimer::singleShot(0, this, [this] {
        screenNoticePending_ = false;
        controller_.screenParametersDidChange();
    });
}

bool X11PanelEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (const auto* press = static_cast<QMouseEvent*>(event); press->button() == Qt::LeftButton)
            controller_.mouseDown(true, press->globalPosition().x());
        break;
    case QEvent::MouseMove:
        if (const auto* move = static_cast<QMouseEvent*>(event); move->buttons() & Qt::LeftButton)
            controller_.mouseDragged(move->globalPosition().x());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            controller_.mouseUp();
        break;
    default:
        break;
    }
    return false;
}

bool X11PanelEvents::fullScreen(std::uint32_t window) const {
    auto* connection = QtX11::connection();
    if (connection == nullptr || window == 0)
        return false;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atomState_, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (states[i] == atomFullscreen_)
            return true;
    return false;
}

bool X11PanelEvents::isOurs(std::uint32_t window) const {
    const auto ours = QtX11::ownWindows();
    return std::ranges::find(ours, window) != ours.end();
}

void X11PanelEvents::activeWindowChanged() {
    auto* connection = QtX11::connection();
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root_, atomActiveWindow_, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    std::uint32_t active = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        active = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const bool changed = active != activeWindow_;
    activeWindow_ = active;
    if (active != 0 && changed && !isOurs(active))
        addEventMask(connection, active, XCB_EVENT_MASK_PROPERTY_CHANGE);
    const bool wasFullScreen = activeFullScreen_;
    activeFullScreen_ = fullScreen(active);
    if (!changed)
        return;
    // X11 full screen switches no desktop: a window entering or leaving it counts as a change of space.
    if (activeFullScreen_ != wasFullScreen)
        controller_.activeSpaceDidChange();
    if (active == 0 || isOurs(active))
        return;
    Reply<xcb_get_property_reply_t> pid(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, active, atomPid_, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    const bool anotherProcess = !pid || xcb_get_property_value_length(pid.get()) < 4 ||
                                *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) !=
                                    static_cast<std::uint32_t>(getpid());
    if (anotherProcess)
        controller_.applicationDidActivate();
}

bool X11PanelEvents::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const auto type = event->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == root_ && notify->atom == atomCurrentDesktop_) {
            controller_.activeSpaceDidChange();
        } else if (notify->window == root_ && notify->atom == atomActiveWindow_) {
            activeWindowChanged();
        } else if (notify->window == activeWindow_ && notify->atom == atomState_) {
            const bool now = fullScreen(activeWindow_);
            if (now != activeFullScreen_) {
                activeFullScreen_ = now;
                controller_.activeSpaceDidChange();
            }
        }
    } else if (type == XCB_GE_GENERIC && xinputOpcode_ != 0) {
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension == xinputOpcode_ && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            // A press on none of our windows, as X routes it: input shapes honoured, frames looked through.
            if ((press->detail == 1 || press->detail == 3) &&
                QtX11::ownWindowUnderPointer(QtX11::connection()) == XCB_WINDOW_NONE)
                controller_.outsideClick();
        }
    }
    return false;
}

} // namespace vidav
