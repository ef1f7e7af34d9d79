// The panel window on X11: a Qt Quick window from the application's QML module with its EWMH type and states
// set over xcb before it is mapped, and its input and drawn shapes cut to the panel's column.
#pragma once

#include "Vidav/Panel/PanelHost.h"
#include "Vidav/Panel/PanelWindowBackend.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantAnimation>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlComponent;
class QQmlEngine;

namespace vidav {

class ReduceMotionSetting;
class X11WindowList;

/// Builds what the engine incubates (the panel view's column) in slices back to back, the main loop's other
/// work (hooks, frames, input) running between two. The window's own controller waits a third of a frame
/// after each slice, which left the main thread idle for a third of the build while the panel showed
/// nothing yet.
class BackToBackIncubation final : public QQmlIncubationController {
public:
    BackToBackIncubation();

    /// One slice's length.
    static constexpr int sliceMilliseconds = 8;

protected:
    void incubatingObjectCountChanged(int incubatingObjectCount) override;

private:
    QTimer next_;
};

class QtPanelWindowBackend final : public QObject,
                                   public PanelWindowBackend,
                                   public PanelHost,
                                   private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    /// Builds the panel view's model for one screen build; the window's view binds to it.
    using ContentFactory = std::function<std::unique_ptr<QObject>(const PanelScreen& screen)>;

    explicit QtPanelWindowBackend(QQmlEngine& engine, QObject* parent = nullptr);
    ~QtPanelWindowBackend() override;

    /// Without a factory the window stays empty. Takes effect at the next screen build; the first one runs
    /// when the window is first shown.
    void setContentFactory(ContentFactory factory) { contentFactory_ = std::move(factory); }
    /// Ends the view's model and the window, before what the model reads and the application go.
    void closePanel();

    /// The window, once created; null before and when the QML failed to load.
    QQuickWindow* window() const { return window_; }
    /// The part of the window the panel draws, in the window's coordinates: only it takes input, and without
    /// a compositor only it is drawn. Follows the window root's `drawnColumn`; the whole window until told.
    void setDrawnColumn(const QRect& column);
    /// Runs `task` `firstFrameSettleMs` after a frame that draws the panel's column is on the screen, at once
    /// when that was earlier. A panel that shows nothing within `firstFrameWaitMs` of the call (hidden by a
    /// rule, its QML failed) runs it then; a panel closed first never does.
    void whenFirstDrawn(std::function<void()> task);
    static constexpr int firstFrameSettleMs = 100;
    static constexpr int firstFrameWaitMs = 2000;
    /// The desktop's reduce-motion preference the window's own motion follows; `setting` outlives the
    /// backend. Without one, motion is never reduced.
    void followReduceMotion(const ReduceMotionSetting& setting) { reduceMotionSetting_ = &setting; }

    /// The panel is shown, not hidden by rule, and the window under the pointer is the panel's: the input
    /// shape decides, so the transparent sides of the window do not count.
    bool pointerIsOverZidize() const override;

    std::vector<PanelScreen> screens() const override;
    std::size_t preferredScreen() const override;
    void createPanel(PanelSize size, const PanelScreen& screen) override;
    void rebuildContent(const PanelScreen& screen) override;
    PanelRect frame() const override;
    void setFrame(const PanelRect& frame) override;
    bool isOrderedIn() const override;
    bool isViewable() const override;
    void orderFront() override;
    void orderOut() override;
    void setHiddenByRule(bool hidden) override;
    double alpha() const override;
    void setAlpha(double alpha) override;
    void animate(const PanelWindowAnimation& animation, std::function<void()> done) override;
    bool reduceMotion() const override;
    bool isActiveSpaceFullscreen(const PanelScreen& screen) const override;
    PanelPoint pointer() const override;

private Q_SLOTS:
    void readDrawnColumn();

private:
    void setX11Properties();
    void applyShapes();
    void awaitFirstDrawnFrame();
    void runFirstDrawnTasks();
    void watchCompositor();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QQmlEngine& engine_;
    std::unique_ptr<QObject> root_;
    QPointer<QQuickWindow> window_;
    QPointer<QVariantAnimation> animation_;
    std::unique_ptr<X11WindowList> windowList_;
    bool hiddenByRule_ = false;
    double alpha_ = 1;
    QRect drawnColumn_;
    /// Whether the window's root said where it draws, even nothing; until then the whole window counts.
    bool columnTold_ = false;
    /// Whether a frame that draws the column has been on the screen. Before it, the column shows nothing:
    /// without a compositor the X server would show the part it shapes in at once, undrawn black.
    bool columnDrawn_ = false;
    /// The first drawn frame has been on the screen for `firstFrameSettleMs`.
    bool firstFrameSettled_ = false;
    std::vector<std::function<void()>> firstDrawnTasks_;
    /// Whether the frame the render loop last prepared draws a column; only the render loop writes and reads
    /// it, the write while the main thread is held.
    bool syncedColumn_ = false;
    /// The first event number of XFixes, whose selection notices tell a compositor's arrival and departure;
    /// 0 while not watching.
    std::uint8_t xfixesFirstEvent_ = 0;
    std::uint32_t compositorSelection_ = 0;
    const ReduceMotionSetting* reduceMotionSetting_ = nullptr;
    ContentFactory contentFactory_;
    std::unique_ptr<QObject> content_;
    /// The screen the first view is built for once the window is first shown; absent once built.
    std::optional<PanelScreen> pendingContentScreen_;
    std::unique_ptr<BackToBackIncubation> incubation_;
    std::unique_ptr<QQmlComponent> viewAhead_;
};

} // namespace vidav
