// What the creature and Vodav painters share: the status, size and at-ease inputs, the clock environment the
// mascot view sets (speed, whether to animate, the restart epoch, a still time, the at-ease seed), the start
// of the current wait for the user, and the scene's own timeline on the shared mascot clocks, which ticks
// only while animations are on and the item is on screen, and stops with the item. Each frame time builds
// the display list and shows a new picture of it, centred in the item, only when it differs from the list
// shown: a mascot that does not move draws no frame. It goes on screen in parts (what lies below the floating
// letters, then each letter), each a texture the item's node keeps by what it paints: a resting mascot's
// whole frame is new at nearly every step, its parts come back cycle after cycle, and a part shown before is
// neither painted nor made a texture again; a figure that never comes back goes on screen whole. A picture
// comes from the kept frames, so mascots in step share one.
#pragma once

#include "Vidav/Creatures/MascotDisplayList.h"
#include "Vidav/Creatures/MascotStatus.h"
#include "Vidav/Creatures/MascotTimeline.h"
#include "Vidav/Qt/Creatures/MascotOnScreen.h"

#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace vidav {

class MascotSceneItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    /// A mascot status by its stored name: "idle", "working", "busy", "waiting", "asking"; another reads as
    /// "idle".
    Q_PROPERTY(QString status READ statusName WRITE setStatusName NOTIFY inputsChanged)
    /// The side of the mascot's square, in points.
    Q_PROPERTY(double size READ mascotSize WRITE setMascotSize NOTIFY inputsChanged)
    /// An idle mascot stands at ease instead of sleeping.
    Q_PROPERTY(bool atEase READ atEase WRITE setAtEase NOTIFY inputsChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY inputsChanged)
    Q_PROPERTY(bool animationsActive READ animationsActive WRITE setAnimationsActive NOTIFY inputsChanged)
    Q_PROPERTY(int animationEpoch READ animationEpoch WRITE setAnimationEpoch NOTIFY inputsChanged)
    /// The time a still mascot shows: undefined for none (then 0), else a number.
    Q_PROPERTY(QVariant staticTime READ staticTime WRITE setStaticTime NOTIFY inputsChanged)
    Q_PROPERTY(double atEaseSeed READ atEaseSeed WRITE setAtEaseSeed NOTIFY inputsChanged)
    /// Whether the scene follows a clock now: animations on and the item on screen.
    Q_PROPERTY(bool ticking READ ticking NOTIFY frameChanged)
    /// The scene time of the frame shown.
    Q_PROPERTY(double shownTime READ shownTime NOTIFY frameChanged)

public:
    explicit MascotSceneItem(QQuickItem* parent = nullptr);
    ~MascotSceneItem() override;

    QString statusName() const;
    void setStatusName(const QString& name);
    MascotAgentStatus status() const { return status_; }
    double mascotSize() const { return size_; }
    void setMascotSize(double size);
    bool atEase() const { return atEase_; }
    void setAtEase(bool atEase);
    double speed() const { return environment_.speed; }
    void setSpeed(double speed);
    bool animationsActive() const { return environment_.animationsActive; }
    void setAnimationsActive(bool active);
    int animationEpoch() const { return environment_.animationEpoch; }
    void setAnimationEpoch(int epoch);
    QVariant staticTime() const;
    void setStaticTime(const QVariant& time);
    double atEaseSeed() const { return atEaseSeed_; }
    void setAtEaseSeed(double seed);

    bool ticking() const { return timeline_ && timeline_->isTicking(); }
    double shownTime() const { return shownTime_; }
    /// Seconds since the reference date when the current wait for the user began; none outside a wait.
    std::optional<double> askStart() const { return askStart_; }

    /// What the shown frame paints, in the mascot's square.
    const MascotDisplayList& displayList() const { return shown_; }

Q_SIGNALS:
    void inputsChanged();
    void frameChanged();

protected:
    /// The scene for the inputs now, as a number that changes whenever the scene does, and its interval.
    virtual int sceneKey() const = 0;
    virtual double sceneInterval() const = 0;
    virtual MascotDisplayList build(double t, const MascotSceneInputs& inputs) const = 0;
    /// The look changed (a species, a skin): the scene may have too.
    void lookChanged();
    void componentComplete() override;
    /// Puts the shown list's picture on screen; runs where the scene graph syncs, with this thread waiting.
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void sceneMayHaveChanged();
    /// Builds the shown frame's list and asks for a paint when it differs from the one shown.
    void redraw();
    void startTimeline();
    void environmentChanged();
    /// What the timeline is told: the view's environment, and no ticking while off screen.
    MascotTimelineEnvironment timelineEnvironment() const;
    /// Tells of a new frame when the time shown or the ticking changed.
    void frameMayHaveChanged();
    double now() const;

    MascotAgentStatus status_ = MascotAgentStatus::idle;
    double size_ = 20;
    bool atEase_ = false;
    double atEaseSeed_ = 0;
    MascotTimelineEnvironment environment_;
    std::optional<double> askStart_;
    bool appeared_ = false;
    int shownScene_ = -1;
    double shownTime_ = 0;
    std::string sleepLetter_ = "z";
    MascotDisplayList shown_;
    /// The frame last told by `frameChanged`.
    double toldTime_ = 0;
    bool toldTicking_ = false;
    std::unique_ptr<MascotTimeline> timeline_;
    MascotOnScreen onScreen_;
};

} // namespace vidav
