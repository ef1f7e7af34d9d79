// The sign over a mascot: paints what `MascotOverlayArt` lists for its overlay. The celebration's sparks
// pulse on a timeline of their own on the shared mascot clocks while the view animates and the layer is on
// screen, repainting only when the squares change; every other sign is still. The item reaches one cell
// beyond the mascot's square on every side, so the glyph's dark backing (half a cell beyond the glyph) is not
// cut: QML places it at (-size / 16, -size / 16), `size` + size / 8 square. It takes no clicks or hovers.
#pragma once

#include "Vidav/Creatures/MascotOverlayArt.h"
#include "Vidav/Creatures/MascotTimeline.h"
#include "Vidav/Qt/Creatures/MascotOnScreen.h"

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vidav {

class MascotOverlayLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MascotOverlayLayer)
    /// "none", "celebrate", "error", "question", "permission" or "seal"; any other text draws nothing.
    Q_PROPERTY(QString overlay READ overlay WRITE setOverlay NOTIFY inputsChanged)
    /// The mascot's side in points.
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(bool animationsActive READ animationsActive WRITE setAnimationsActive NOTIFY inputsChanged)
    /// A number, or undefined for none.
    Q_PROPERTY(QVariant staticTime READ staticTime WRITE setStaticTime NOTIFY inputsChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY inputsChanged)
    Q_PROPERTY(int animationEpoch READ animationEpoch WRITE setAnimationEpoch NOTIFY inputsChanged)
    /// The sparks' scene time drawn last.
    Q_PROPERTY(double sceneTime READ sceneTime NOTIFY sceneTimeChanged)
    /// Whether the sparks tick on the clock now: animations on and the layer on screen.
    Q_PROPERTY(bool ticking READ ticking NOTIFY sceneTimeChanged)

public:
    explicit MascotOverlayLayer(QQuickItem* parent = nullptr);
    ~MascotOverlayLayer() override;

    QString overlay() const { return overlayText_; }
    void setOverlay(const QString& overlay);
    double size() const { return size_; }
    void setSize(double size);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion);
    bool animationsActive() const { return animationsActive_; }
    void setAnimationsActive(bool active);
    QVariant staticTime() const;
    void setStaticTime(const QVariant& time);
    double speed() const { return speed_; }
    void setSpeed(double speed);
    int animationEpoch() const { return epoch_; }
    void setAnimationEpoch(int epoch);
    double sceneTime() const { return t_; }
    bool ticking() const { return timeline_ && timeline_->isTicking(); }

    /// The squares painted now, in the item's own coordinates (the mascot's corner at one cell in).
    std::vector<MascotOverlayFill> currentFills() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void inputsChanged();
    void sceneTimeChanged();

private:
    void refresh();
    /// Asks for a paint when the squares to paint differ from those painted.
    void repaint();
    MascotTimelineEnvironment environment() const;

    QString overlayText_ = QStringLiteral("none");
    MascotOverlay overlay_ = MascotOverlay::none;
    double size_ = 20;
    bool reduceMotion_ = false;
    bool animationsActive_ = true;
    std::optional<double> staticTime_;
    double speed_ = 1;
    int epoch_ = 0;
    double t_ = 0;
    /// The squares last handed to a paint.
    std::vector<MascotOverlayFill> shownFills_;
    std::unique_ptr<MascotTimeline> timeline_;
    MascotOnScreen onScreen_;
};

} // namespace vidav
