#include "ViewTestHost.h"
#include "TestPaths.h"

#include <QAccessible>
#include <QColor>
#include <QCoreApplication>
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

void ViewTestHost::click(QQuickItem* target) const {
    ASSERT_NE(target, nullptr);
    const QPointF middle = target->mapToScene({target->width() / 2, target->height() / 2});
    const QPoint screen = window_->mapToGlobal(middle.toPoint());
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(screen.x()),
                                            QString::number(screen.y()), "click", "1"}),
              0);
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
