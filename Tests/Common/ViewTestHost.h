// Shows one QML component in a real window over a real AppState and keeps what the window draws as a PNG in
// the build folder (Tests/screenshots/), where a person can look at it. Runs in the view test binary, whose
// process has its own Xvfb display.
#pragma once

#include "AppStateTestSupport.h"
#include "XvfbDisplay.h"

#include <QAccessibleInterface>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::testing {

/// The view test process's own display, for a test that wants a window manager or a compositor on it.
XvfbDisplay& viewTestDisplay();

class ViewTestHost {
public:
    ViewTestHost();
    ~ViewTestHost();
    ViewTestHost(const ViewTestHost&) = delete;
    ViewTestHost& operator=(const ViewTestHost&) = delete;

    /// The real AppState, its test clock and hand-driven main queue; views read it through adapters the
    /// test gives as initial properties.
    AppStateFixture app;
    QQmlEngine engine;

    /// Builds `qml` (a document that imports what it needs, such as "import Vidav") and shows it: a Window
    /// root is shown as it is, any other item is put in a plain window of `size` on `background`. Waits
    /// until the window is on screen. Fails the test and returns null when the document does not build.
    QQuickWindow* show(const QString& qml, const QVariantMap& initialProperties = {}, QSize size = {480, 120},
                       QColor background = Qt::black);

    QQuickWindow* window() const { return window_; }
    /// Destroys what `show` built, for a test whose adapters the view reads must outlive it.
    void close();
    /// The root object the document built (the window itself for a Window root).
    QObject* root() const { return root_.get(); }

    /// What the window shows now, after the pending frame; also written to `<name>.png` in the screenshots
    /// folder.
    QImage grab(std::string_view name);

    static std::filesystem::path screenshotsFolder();

    /// Runs the state's posted notices and the window's events until `done` holds, for at most `limitMs`.
    bool waitFor(const std::function<bool()>& done, int limitMs = 5000);

    /// The accessible names in the window's accessibility tree, depth first, of the nodes `keep` takes (all
    /// when absent).
    std::vector<std::string>
    accessibleNames(const std::function<bool(QAccessibleInterface&)>& keep = {}) const;

    /// Lets Qt draw and read the X events and the main queue run, until `done` or `limit`.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    /// Every item drawn in the window, depth first (a repeater's items are not its QObject children).
    std::vector<QQuickItem*> drawnItems() const;
    /// The first drawn item called `name`; null when none is.
    QQuickItem* drawnItem(const QString& name) const;
    /// Waits until `target` holds still on the screen: its place and size there, its opacity and whether it
    /// is shown, the same over consecutive drawn frames for a tenth of a second at least, so that a surface
    /// coming in or going (its blur-fade, the plate growing, the window widening) is over before a test
    /// points at it, clicks it or reads its picture. False, and the test failed, when it still moves after
    /// `limitMs`. Watches the item in whatever window shows it.
    bool waitUntilStill(QQuickItem* target, int limitMs = 10000);
    /// Moves the pointer with xdotool to `local` in `target`, once `target` holds still, as a person would
    /// point at what they see.
    void pointerTo(QQuickItem* target, QPointF local);
    /// Clicks the middle of the item with xdotool, once it holds still, as a person would.
    void click(QQuickItem* target);

private:
    std::unique_ptr<QObject> root_;
    std::unique_ptr<QQuickWindow> ownWindow_;
    QQuickWindow* window_ = nullptr;
};

/// Counts the frames a window swaps from its making on, and only those it began after that: a frame whose
/// sync came earlier was made from the scene as it stood before, and with a render thread it can still be
/// on its way to the screen when this is made. The render thread syncs and swaps and tells it there, so the
/// count is an atomic the connections share: a QSignalSpy would be written by that thread while this one
/// reads it, and after this one destroyed it.
class FrameCounter {
public:
    explicit FrameCounter(QQuickWindow* window)
        : synced_(QObject::connect(
              window, &QQuickWindow::beforeSynchronizing, window,
              [state = state_] { state->begun.store(true); }, Qt::DirectConnection)),
          swapped_(QObject::connect(
              window, &QQuickWindow::frameSwapped, window,
              [state = state_] {
                  if (state->begun.load())
                      state->count.fetch_add(1);
              },
              Qt::DirectConnection)) {}
    ~FrameCounter() {
        QObject::disconnect(synced_);
        QObject::disconnect(swapped_);
    }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;
    int count() const { return state_->count.load(); }

private:
    struct State {
        std::atomic<bool> begun{false};
        std::atomic<int> count{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QMetaObject::Connection synced_;
    QMetaObject::Connection swapped_;
};

/// Asks `window` for a frame and waits until one begun from now on is on the screen.
inline bool frameDrawnFromNow(QQuickWindow* window, int timeoutMs = 10000) {
    const FrameCounter frames(window);
    window->update();
    return QTest::qWaitFor([&] { return frames.count() > 0; }, timeoutMs);
}

/// Whether the text item `text` shows, at its leading edge in `shot` (a grab of its window), an ellipsis: its
/// first glyph's ink lies low on the line only, as three dots do, where a cut path would start with a
/// character as tall as the line ("/").
bool beginsWithEllipsis(const QImage& shot, const QQuickItem& text);

} // namespace vidav::testing
