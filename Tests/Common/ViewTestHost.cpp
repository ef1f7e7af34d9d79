#include "ViewTestHost.h"
#include "TestPaths.h"

#include <QAccessible>
#include <QColor>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace vidav::testing {

ViewTestHost::ViewTestHost() = default;

ViewTestHost::~ViewTestHost() {
    close();
}

bool ViewTestHost::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        app.queue.runPending();
        if (done())
            return true;
    }
    return false;
}

std::vector<QQuickItem*> ViewTestHost::drawnItems() const {
    std::vector<QQuickItem*> items;
    if (window_ == nullptr)
        return items;
    std::vector<QQuickItem*> pending{window_->contentItem()};
    while (!pending.empty()) {
        QQuickItem* next = pending.back();
        pending.pop_back();
        items.push_back(next);
        for (QQuickItem* child : next->childItems())
            pending.push_back(child);
    }
    return items;
}

QQuickItem* ViewTestHost::drawnItem(const QString& name) const {
    for (QQuickItem* candidate : drawnItems())
        if (candidate->objectName() == name)
            return candidate;
    return nullptr;
}

namespace {

/// What a person sees of an item: where it is on the screen, how large, and how opaque.
struct SeenPlace {
    QRectF onScreen;
    double opacity = 1;
    bool shown = false;
    bool operator==(const SeenPlace&) const = default;
};

SeenPlace seenPlace(QQuickWindow& window, QQuickItem& item) {
    SeenPlace place;
    place.onScreen =
        item.mapRectToScene(QRectF(0, 0, item.width(), item.height())).translated(window.position());
    place.shown = item.isVisible() && window.isVisible();
    for (QQuickItem* each = &item; each != nullptr; each = each->parentItem())
        place.opacity *= each->opacity();
    return place;
}

/// Notes a button's release in the window it watches.
class ReleaseWatch : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
        seen = seen || event->type() == QEvent::MouseButtonRelease;
        return false;
    }
};

} // namespace

bool ViewTestHost::waitUntilStill(QQuickItem* target, int limitMs) {
    // The item's own window: a test may show the panel through the application's backend rather than here.
    const QPointer<QQuickWindow> window(target != nullptr ? target->window() : nullptr);
    if (window.isNull()) {
        ADD_FAILURE() << "nothing shown to hold still";
        return false;
    }
    // A transition moves its items along the time between frames, and a frame of a starved process may come
    // before the animation's next step: so the place must hold over a tenth of a second, not only over a
    // frame or two.
    constexpr auto heldFor = std::chrono::milliseconds(100);
    constexpr int heldFrames = 3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The state's queue is left to the test: what it posts may rebuild the item being watched.
    const QPointer<QQuickItem> watched(target);
    SeenPlace last = seenPlace(*window, *target);
    auto since = std::chrono::steady_clock::now();
    int frames = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!frameDrawnFromNow(window, 2000))
            continue;
        if (watched.isNull() || window.isNull()) {
            ADD_FAILURE() << "the item went away while the test waited for it to hold still";
            return false;
        }
        const SeenPlace now = seenPlace(*window, *target);
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
            frames = 0;
        } else if (++frames >= heldFrames && std::chrono::steady_clock::now() - since >= heldFor) {
            return true;
        }
    }
    ADD_FAILURE() << "the item " << target->objectName().toStdString() << " still moves after " << limitMs
                  << " ms";
    return false;
}

void ViewTestHost::pointerTo(QQuickItem* target, QPointF local) {
    ASSERT_TRUE(waitUntilStill(target));
    const QPoint at = window_->mapToGlobal(target->mapToScene(local).toPoint());
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}),
              0);
}

void ViewTestHost::click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(waitUntilStill(target));
    const QPointF middle = target->mapToScene({target->width() / 2, target->height() / 2});
    const QPoint screen = window_->mapToGlobal(middle.toPoint());
    // The click reaches the window through the display's queue, after xdotool is done: waited for here, so
    // that what the test looks at next follows the click, and a later click cannot land with it on a list
    // that the first one changed. A click that closes the window, or lands on another, is not waited for.
    const QPointer<QQuickWindow> window(window_);
    ReleaseWatch released;
    window_->installEventFilter(&released);
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(screen.x()),
                                            QString::number(screen.y()), "click", "1"}),
              0);
    (void)QTest::qWaitFor([&] { return released.seen || window.isNull(); }, 5000);
    if (!window.isNull())
        window->removeEventFilter(&released);
}

void ViewTestHost::close() {
    // The items go before the window that draws them.
    root_.reset();
    ownWindow_.reset();
    window_ = nullptr;
}

QQuickWindow* ViewTestHost::show(const QString& qml, const QVariantMap& initialProperties, QSize size,
                                 QColor background) {
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl());
    // Qt 6.4 crashes creating a component that failed to compile with initial properties.
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    root_.reset(component.createWithInitialProperties(initialProperties));
    if (!root_) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    if (auto* window = qobject_cast<QQuickWindow*>(root_.get())) {
        window_ = window;
    } else if (auto* item = qobject_cast<QQuickItem*>(root_.get())) {
        ownWindow_ = std::make_unique<QQuickWindow>();
        ownWindow_->resize(size);
        ownWindow_->setColor(background);
        item->setParentItem(ownWindow_->contentItem());
        window_ = ownWindow_.get();
    } else {
        ADD_FAILURE() << "the document's root is neither a window nor an item";
        return nullptr;
    }
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_)) {
        ADD_FAILURE() << "the window never came on screen";
        return nullptr;
    }
    return window_;
}

bool ViewTestHost::waitFor(const std::function<bool()>& done, int limitMs) {
    return QTest::qWaitFor(
        [&] {
            app.queue.runPending();
            return done();
        },
        limitMs);
}

QImage ViewTestHost::grab(std::string_view name) {
    if (window_ == nullptr) {
        ADD_FAILURE() << "nothing shown to grab";
        return {};
    }
    // What the state's observers have to say reaches the bindings before the frame is drawn.
    app.queue.runPending();
    const QImage image = window_->grabWindow();
    const std::filesystem::path folder = screenshotsFolder();
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (std::string(name) + ".png");
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
    return image;
}

bool beginsWithEllipsis(const QImage& shot, const QQuickItem& text) {
    const qreal scale = shot.devicePixelRatio();
    const QRectF frame = text.mapRectToScene(QRectF(0, 0, text.width(), text.height()));
    const QImage row = shot.copy(QRectF(frame.topLeft() * scale, frame.size() * scale).toAlignedRect());
    if (row.isNull() || row.width() < 4)
        return false;
    // The ground is the colour most of the last column shows; ink is what stands out from it.
    const QColor ground = QColor::fromRgb(row.pixel(row.width() - 1, row.height() / 2));
    const auto inked = [&](int x, int y) {
        const QColor colour = QColor::fromRgb(row.pixel(x, y));
        return std::abs(colour.red() - ground.red()) + std::abs(colour.green() - ground.green()) +
                   std::abs(colour.blue() - ground.blue()) >
               90;
    };
    int first = -1;
    for (int x = 0; x < row.width() && first < 0; ++x)
        for (int y = 0; y < row.height(); ++y)
            if (inked(x, y)) {
                first = x;
                break;
            }
    if (first < 0)
        return false;
    // The first glyph's columns: a dot is a few pixels wide; a slash or a letter fills them as well.
    int top = row.height();
    int bottom = -1;
    for (int x = first; x < std::min(row.width(), first + int(3 * scale)); ++x)
        for (int y = 0; y < row.height(); ++y)
            if (inked(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom - top + 1 <= row.height() / 4;
}

std::filesystem::path ViewTestHost::screenshotsFolder() {
    return vidav::testing::paths::screenshots;
}

std::vector<std::string>
ViewTestHost::accessibleNames(const std::function<bool(QAccessibleInterface&)>& keep) const {
    std::vector<std::string> names;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (node == nullptr)
            return;
        if (!keep || keep(*node))
            names.push_back(node->text(QAccessible::Name).toStdString());
        for (int index = 0; index < node->childCount(); ++index)
            walk(node->child(index));
    };
    walk(QAccessible::queryAccessibleInterface(window_));
    return names;
}

} // namespace vidav::testing
