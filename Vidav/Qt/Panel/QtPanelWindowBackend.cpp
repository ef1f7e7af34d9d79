#include "QtPanelWindowBackend.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Platform/X11WindowList.h"
#include "Vidav/Qt/Panel/QtScreens.h"
#include "Vidav/Qt/Support/FrameHoverGate.h"
#include "Vidav/Qt/Support/QtX11.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

namespace vidav {

namespace {

using QtX11::atom;
using QtX11::Reply;

PanelRect rectOf(const QRect& rect) {
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
            static_cast<double>(rect.height())};
}

QRect qRectOf(const PanelRect& rect) {
    return QRect(qRound(rect.x), qRound(rect.y), qRound(rect.width), qRound(rect.height));
}

QEasingCurve curveOf(PanelAnimationCurve curve) {
    QEasingCurve easing(QEasingCurve::BezierSpline);
    switch (curve) {
    case PanelAnimationCurve::easeInOut:
        easing.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        break;
    case PanelAnimationCurve::hopDrop:
        easing.addCubicBezierSegment(QPointF(0.16, 1), QPointF(0.3, 1), QPointF(1, 1));
        break;
    }
    return easing;
}

} // namespace

BackToBackIncubation::BackToBackIncubation() {
    next_.setSingleShot(true);
    next_.setInterval(0);
    QObject::connect(&next_, &QTimer::timeout, &next_, [this] {
        incubateFor(sliceMilliseconds);
        if (incubatingObjectCount() > 0)
            next_.start();
    });
}

void BackToBackIncubation::incubatingObjectCountChanged(int incubatingObjectCount) {
    if (incubatingObjectCount > 0 && !next_.isActive())
        next_.start();
}

QtPanelWindowBackend::QtPanelWindowBackend(QQmlEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine),
      // Qt's loader thread compiles the view, and loads the modules it imports, while the rest of the
      // application starts; the window's loader, asking for the same file, then finds it compiled or on
      // its way.
      viewAhead_(std::make_unique<QQmlComponent>(
          &engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Vidav/PanelView.qml")),
          QQmlComponent::Asynchronous)) {
    if (auto* connection = QtX11::connection())
        windowList_ = std::make_unique<X11WindowList>(connection, 0);
}

QtPanelWindowBackend::~QtPanelWindowBackend() {
    if (xfixesFirstEvent_ != 0 && qGuiApp != nullptr)
        qGuiApp->removeNativeEventFilter(this);
    closePanel();
    if (incubation_ && engine_.incubationController() == incubation_.get())
        engine_.setIncubationController(nullptr);
}

void QtPanelWindowBackend::closePanel() {
    if (window_ != nullptr) {
        window_->setProperty("panelModel", QVariant::fromValue<QObject*>(nullptr));
        // The view's items go by deferred deletion, and the textures of their images only at the scene
        // graph's next synchronisation: run both while the window is still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window_->isExposed())
            (void)window_->grabWindow();
    }
    content_.reset();
    root_.reset();
}

std::vector<PanelScreen> QtPanelWindowBackend::screens() const {
    return QtScreens::panelScreens();
}

std::size_t QtPanelWindowBackend::preferredScreen() const {
    return QtScreens::preferredScreen(windowList_.get());
}

void QtPanelWindowBackend::createPanel(PanelSize size, const PanelScreen& screen) {
    QQmlComponent component(&engine_);
    component.setData("import Vidav\nPanelWindow {}\n", QUrl());
    root_.reset(component.isReady() ? component.create() : nullptr);
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    if (window_ == nullptr) {
        std::fprintf(stderr, "vidav: cannot load the panel window: %s\n",
                     root_ ? "it is not a window" : qPrintable(component.errorString()));
        return;
    }
    FrameHoverGate::install(*window_);
    window_->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat format = window_->format();
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
    window_->setColor(Qt::transparent);
    // Shown without taking the focus: Qt then tells the window manager the user did nothing to ask for it.
    window_->setProperty("_q_showWithoutActivating", true);
    window_->resize(qRound(size.width), qRound(size.height));
    window_->setProperty("screenWidth", screen.geometry.width);
    // The view's column is built a slice at a time, so the main thread answers hooks between the slices.
    // Nothing else builds QML in the background.
    if (engine_.incubationController() == nullptr) {
        incubation_ = std::make_unique<BackToBackIncubation>();
        engine_.setIncubationController(incubation_.get());
    }
    // The view is built once the window is on its way to the screen (orderFront): the window maps as soon
    // as a bare Qt Quick window would, and the view fills it moments later.
    pendingContentScreen_ = screen;
    window_->create();
    setX11Properties();
    // The view says which part of the window it draws on; only that part takes clicks.
    const QMetaObject* meta = window_->metaObject();
    if (const int index = meta->indexOfProperty("drawnColumn"); index >= 0) {
        const QMetaProperty property = meta->property(index);
        if (property.hasNotifySignal())
            connect(window_, property.notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("readDrawnColumn()")));
        readDrawnColumn();
    }
    awaitFirstDrawnFrame();
    watchCompositor();
    applyShapes();
}

void QtPanelWindowBackend::awaitFirstDrawnFrame() {
    // The synchronisation runs with the main thread held, so it reads the column the main thread last told;
    // the frame it prepared is on the X server once swapped, before any request the main thread sends after
    // hearing of the swap. Only the first frame is waited for: later the column grows with frames already
    // drawn around it, and what it gains shows at once.
    connect(
        window_, &QQuickWindow::afterSynchronizing, this,
        [this] { syncedColumn_ = columnTold_ && !drawnColumn_.isEmpty(); }, Qt::DirectConnection);
    connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this] {
            if (!syncedColumn_)
                return;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (columnDrawn_ || window_ == nullptr)
                        return;
                    columnDrawn_ = true;
                    disconnect(window_, &QQuickWindow::afterSynchronizing, this, nullptr);
                    disconnect(window_, &QQuickWindow::frameSwapped, this, nullptr);
                    applyShapes();
                    // What waits for the first frame builds other windows (the first-run window): built
                    // at once, a second window's rendering set up beside this one holds back the display
                    // server's showing of this frame by a frame or two on a software-rendered desktop.
                    QTimer::singleShot(firstFrameSettleMs, this, [this] {
                        firstFrameSettled_ = true;
                        runFirstDrawnTasks();
                    });
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

void QtPanelWindowBackend::whenFirstDrawn(std::function<void()> task) {
    if (firstFrameSettled_) {
        task();
        return;
    }
    firstDrawnTasks_.push_back(std::move(task));
    QTimer::singleShot(firstFrameWaitMs, this, [this] { runFirstDrawnTasks(); });
}

void QtPanelWindowBackend::runFirstDrawnTasks() {
    for (const std::function<void()>& task : std::exchange(firstDrawnTasks_, {}))
        task();
}

void QtPanelWindowBackend::readDrawnColumn() {
    if (window_ == nullptr)
        return;
    const QVariant column = window_->property("drawnColumn");
    if (column.canConvert<QRectF>())
        setDrawnColumn(column.toRectF().toAlignedRect());
}

void QtPanelWindowBackend::setDrawnColumn(const QRect& column) {
    drawnColumn_ = column;
    columnTold_ = true;
    applyShapes();
}

void QtPanelWindowBackend::watchCompositor() {
    auto* connection = QtX11::connection();
    if (connection == nullptr || window_ == nullptr || xfixesFirstEvent_ != 0)
        return;
    const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes == nullptr || !xfixes->present)
        return;
    // The extension answers a client only after it said which version it speaks.
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr),
        &std::free);
    if (!version)
        return;
    compositorSelection_ = atom(connection, "_NET_WM_CM_S0");
    xcb_xfixes_select_selection_input(connection, static_cast<xcb_window_t>(window_->winId()),
                                      compositorSelection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    xfixesFirstEvent_ = xfixes->first_event;
    qGuiApp->installNativeEventFilter(this);
}

bool QtPanelWindowBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || xfixesFirstEvent_ == 0)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    // A compositor came or went: the drawn shape changes between the whole window and the column.
    if (notify->selection == compositorSelection_)
        applyShapes();
    return false;
}

void QtPanelWindowBackend::applyShapes() {
    auto* connection = QtX11::connection();
    if (connection == nullptr || window_ == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window_->winId());
    // Without a compositor the window's transparent pixels show black, and its opacity does nothing: then
    // the drawn shape is what hides and what keeps the desktop visible around the panel.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom(connection, "_NET_WM_CM_S0")), nullptr),
        &std::free);
    const bool composited = owner && owner->owner != XCB_WINDOW_NONE;
    // Shapes are in the server's pixels, the column in the window's logical coordinates.
    const qreal scale = window_->devicePixelRatio();
    const QRect whole(QPoint(0, 0), window_->size() * scale);
    // A column told empty is no column: the window then shows nothing, the moments before its view's first
    // frame included, rather than the whole window's undrawn black.
    const QRect logical = columnTold_ ? drawnColumn_ : QRect(QPoint(0, 0), window_->size());
    const QRect column =
        QRectF(QPointF(logical.topLeft()) * scale, QSizeF(logical.size()) * scale).toAlignedRect() & whole;
    const auto rectangle = [](const QRect& r) {
        return xcb_rectangle_t{static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                               static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())};
    };
    const xcb_rectangle_t shown = rectangle(column);
    const xcb_rectangle_t all = rectangle(whole);
    // No rectangle at all is the empty shape: nothing takes input, nothing is drawn.
    const auto set = [&](xcb_shape_kind_t kind, const xcb_rectangle_t* rectangle) {
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             rectangle ? 1 : 0, rectangle);
    };
    const bool empty = hiddenByRule_ || column.isEmpty() || (columnTold_ && !columnDrawn_);
    set(XCB_SHAPE_SK_INPUT, empty ? nullptr : &shown);
    if (composited)
        set(XCB_SHAPE_SK_BOUNDING, &all);
    else
        set(XCB_SHAPE_SK_BOUNDING, empty ? nullptr : &shown);
    xcb_flush(connection);
}

void QtPanelWindowBackend::setX11Properties() {
    auto* connection = QtX11::connection();
    if (connection == nullptr || window_ == nullptr)
        return;
    const auto id = static_cast<xcb_window_t>(window_->winId());
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
    // Qt merges its own states into what the property holds when it maps the window.
    const xcb_atom_t states[] = {
        atom(connection, "_NET_WM_STATE_ABOVE"), atom(connection, "_NET_WM_STATE_STICKY"),
        atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 4, states);
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // No background: without a compositor the server fills a part the shape newly shows with the window's
    // background until the view's next frame reaches it, and Qt's is black. With none, that part goes on
    // showing what lay under it for that moment.
    const std::uint32_t noBackground = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &noBackground);
    xcb_flush(connection);
}

void QtPanelWindowBackend::rebuildContent(const PanelScreen& screen) {
    pendingContentScreen_.reset();
    if (window_ == nullptr)
        return;
    window_->setProperty("screenWidth", screen.geometry.width);
    if (!contentFactory_)
        return;
    // Each screen build gets a fresh view: the old model goes once the old view has let go of it.
    window_->setProperty("panelModel", QVariant::fromValue<QObject*>(nullptr));
    if (content_)
        content_.release()->deleteLater();
    content_ = contentFactory_(screen);
    window_->setProperty("panelModel", QVariant::fromValue(content_.get()));
}

PanelRect QtPanelWindowBackend::frame() const {
    return window_ ? rectOf(window_->geometry()) : PanelRect{};
}

void QtPanelWindowBackend::setFrame(const PanelRect& frame) {
    if (window_ == nullptr)
        return;
    const QRect wanted = qRectOf(frame);
    const bool resized = wanted.size() != window_->size();
    window_->setGeometry(wanted);
    if (resized)
        applyShapes();
}

bool QtPanelWindowBackend::isOrderedIn() const {
    return window_ != nullptr && window_->isVisible();
}

bool QtPanelWindowBackend::isViewable() const {
    auto* connection = QtX11::connection();
    if (connection == nullptr || window_ == nullptr)
        return isOrderedIn();
    const auto cookie = xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window_->winId()));
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection, cookie, nullptr), &std::free);
    // No answer is no proof of a ghost.
    return !reply || reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

void QtPanelWindowBackend::orderFront() {
    if (window_ == nullptr)
        return;
    window_->show();
    window_->raise();
    if (!pendingContentScreen_)
        return;
    // The map request leaves before the view is built, so the window manager maps the window meanwhile.
    if (auto* connection = QtX11::connection())
        xcb_flush(connection);
    rebuildContent(*pendingContentScreen_);
}

void QtPanelWindowBackend::orderOut() {
    if (window_ != nullptr)
        window_->hide();
}

void QtPanelWindowBackend::setHiddenByRule(bool hidden) {
    if (hiddenByRule_ == hidden)
        return;
    hiddenByRule_ = hidden;
    if (window_ == nullptr)
        return;
    // Hidden: no focus, no input, nothing for accessibility clients. Qt rewrites the window's type with its
    // flags, so the X11 properties are set again.
    window_->setFlag(Qt::WindowDoesNotAcceptFocus, hidden);
    setX11Properties();
    applyShapes();
    if (auto* item = window_->contentItem())
        item->setVisible(!hidden);
}

double QtPanelWindowBackend::alpha() const {
    return alpha_;
}

void QtPanelWindowBackend::setAlpha(double alpha) {
    alpha_ = alpha;
    if (window_ != nullptr)
        window_->setOpacity(alpha);
}

void QtPanelWindowBackend::animate(const PanelWindowAnimation& animation, std::function<void()> done) {
    if (animation_)
        animation_->stop();
    auto* run = new QVariantAnimation(this);
    animation_ = run;
    const double fromAlpha = alpha_;
    const PanelRect fromFrame = frame();
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(qRound(animation.duration * 1000));
    run->setEasingCurve(curveOf(animation.curve));
    connect(run, &QVariantAnimation::valueChanged, this,
            [this, fromAlpha, fromFrame, animation](const QVariant& v) {
                const double t = v.toDouble();
                const auto mix = [t](double a, double b) { return a + (b - a) * t; };
                setAlpha(mix(fromAlpha, animation.alpha));
                setFrame({mix(fromFrame.x, animation.frame.x), mix(fromFrame.y, animation.frame.y),
                          mix(fromFrame.width, animation.frame.width),
                          mix(fromFrame.height, animation.frame.height)});
            });
    connect(run, &QVariantAnimation::finished, this, [this, animation, done = std::move(done)] {
        setAlpha(animation.alpha);
        setFrame(animation.frame);
        QTimer::singleShot(0, this, done);
    });
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

bool QtPanelWindowBackend::reduceMotion() const {
    return reduceMotionSetting_ != nullptr && reduceMotionSetting_->reduceMotion();
}

bool QtPanelWindowBackend::isActiveSpaceFullscreen(const PanelScreen& screen) const {
    if (!windowList_)
        return false;
    auto snapshot = windowList_->query();
    if (!snapshot)
        return false;
    const auto logical = ScreenDetector::logicalWindowList(std::move(snapshot->windows), screens());
    return PanelGeometry::isActiveSpaceFullscreen(snapshot->activePid, getpid(), screen, logical);
}

bool QtPanelWindowBackend::pointerIsOverZidize() const {
    auto* connection = QtX11::connection();
    if (connection == nullptr || window_ == nullptr || !window_->isVisible() || hiddenByRule_)
        return false;
    // Another of our windows over the column (a menu, a dialog) is not the panel under the pointer.
    return QtX11::ownWindowUnderPointer(connection) == static_cast<xcb_window_t>(window_->winId());
}

PanelPoint QtPanelWindowBackend::pointer() const {
    const QPoint at = QCursor::pos();
    return {static_cast<double>(at.x()), static_cast<double>(at.y())};
}

} // namespace vidav
