#include "Vidav/Qt/SettingsUI/NotchMiniature.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace vidav {
namespace {

/// One timer for every miniature shown, so miniatures of one loop length move in step; it runs only while
/// one follows it.
class MiniatureTick {
public:
    static MiniatureTick& shared() {
        static MiniatureTick tick;
        return tick;
    }
    void add(NotchMiniature* item) {
        followers_.push_back(item);
        if (!timer_) {
            timer_ = new QTimer;
            timer_->setTimerType(Qt::PreciseTimer);
            timer_->setInterval(NotchMiniature::tickMilliseconds);
            QObject::connect(timer_, &QTimer::timeout, [this] { fire(); });
        }
        if (!timer_->isActive())
            timer_->start();
        item->tick(NotchMiniature::referenceSeconds());
    }
    void remove(NotchMiniature* item) {
        std::erase(followers_, item);
        if (followers_.empty() && timer_)
            timer_->stop();
    }

private:
    void fire() {
        const double t = NotchMiniature::referenceSeconds();
        const auto followers = followers_;
        for (NotchMiniature* item : followers)
            item->tick(t);
    }

    std::vector<NotchMiniature*> followers_;
    QTimer* timer_ = nullptr;
};

QColor inkColour(MiniInk ink) {
    switch (ink) {
    case MiniInk::zidizeGrey:
        return QColor::fromRgbF(0.06f, 0.06f, 0.06f);
    case MiniInk::coverGrey:
        return QColor::fromRgbF(0.08f, 0.08f, 0.08f);
    case MiniInk::accent:
        return QColor::fromRgbF(0.96f, 0.65f, 0.14f);
    case MiniInk::white:
        return Qt::white;
    case MiniInk::black:
        return Qt::black;
    case MiniInk::green:
        return QColor::fromRgbF(0.204f, 0.780f, 0.349f);
    case MiniInk::orange:
        return QColor::fromRgbF(1.0f, 0.584f, 0.0f);
    }
    return Qt::white;
}

/// Four corner brackets around `centre`, `side` wide.
void paintFullscreenSign(QPainter& painter, QPointF centre, double side, const QColor& colour) {
    const double half = side / 2;
    const double arm = side * 0.3;
    QPainterPath corners;
    for (const double dx : {-1.0, 1.0})
        for (const double dy : {-1.0, 1.0}) {
            const QPointF corner(centre.x() + dx * half, centre.y() + dy * half);
            corners.moveTo(corner.x() - dx * arm, corner.y());
            corners.lineTo(corner);
            corners.lineTo(corner.x(), corner.y() - dy * arm);
        }
    painter.strokePath(corners, QPen(colour, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

} // namespace

NotchMiniature::NotchMiniature(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitWidth(72);
    setImplicitHeight(48);
    setAntialiasing(true);
}

NotchMiniature::~NotchMiniature() {
    if (ticking_)
        MiniatureTick::shared().remove(this);
}

QString NotchMiniature::animation() const {
    const std::string_view name = NotchMiniAnim::name(animation_);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void NotchMiniature::setAnimation(const QString& name) {
    BehaviorAnim chosen = animation_;
    if (!NotchMiniAnim::fromName(name.toStdString(), chosen) || chosen == animation_)
        return;
    animation_ = chosen;
    Q_EMIT changed();
    follow();
}

void NotchMiniature::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_)
        return;
    reduceMotion_ = reduce;
    Q_EMIT changed();
    follow();
}

void NotchMiniature::setGround(const QColor& colour) {
    if (colour == ground_)
        return;
    ground_ = colour;
    Q_EMIT changed();
    update();
}

void NotchMiniature::setOutline(const QColor& colour) {
    if (colour == outline_)
        return;
    outline_ = colour;
    Q_EMIT changed();
    update();
}

void NotchMiniature::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        follow();
}

void NotchMiniature::follow() {
    // The loop's place comes from the clock, so a miniature shown again does not start over.
    const bool wanted = !reduceMotion_ && window() != nullptr && isVisible();
    if (wanted != ticking_) {
        ticking_ = wanted;
        if (wanted)
            MiniatureTick::shared().add(this);
        else
            MiniatureTick::shared().remove(this);
        Q_EMIT tickingChanged();
    }
    if (!ticking_) {
        time_ = NotchMiniAnim::stillTime(animation_);
        Q_EMIT frameChanged();
        update();
    }
}

void NotchMiniature::tick(double t) {
    time_ = t;
    Q_EMIT frameChanged();
    update();
}

double NotchMiniature::referenceSeconds() {
    constexpr qint64 referenceEpochMs = 978307200000LL;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

void NotchMiniature::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 72, 48);
    painter->translate((width() - box.width()) / 2, (height() - box.height()) / 2);
    QPainterPath frameShape;
    frameShape.addRoundedRect(box, 8, 8);
    painter->fillPath(frameShape, ground_);
    painter->save();
    painter->setClipPath(frameShape);
    paintFrame(*painter, NotchMiniAnim::draw(animation_, {box.width(), box.height()}, time_));
    painter->restore();
    painter->setPen(QPen(outline_, 0.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(frameShape);
}

void NotchMiniature::paintFrame(QPainter& painter, const NotchMiniAnim::Frame& frame) {
    for (const MiniShape& shape : frame) {
        const QColor colour = withOpacity(inkColour(shape.ink), shape.opacity);
        const QRectF rect(shape.x, shape.y, shape.width, shape.height);
        switch (shape.kind) {
        case MiniShape::Kind::roundedRect: {
            QPainterPath path;
            path.addRoundedRect(rect, shape.radius, shape.radius);
            painter.fillPath(path, colour);
            break;
        }
        case MiniShape::Kind::rect:
            painter.fillRect(rect, colour);
            break;
        case MiniShape::Kind::ellipse: {
            QPainterPath path;
            path.addEllipse(rect);
            painter.fillPath(path, colour);
            break;
        }
        case MiniShape::Kind::ellipseLine:
            painter.setPen(QPen(colour, shape.lineWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(rect);
            break;
        case MiniShape::Kind::pointer: {
            QPainterPath arrow;
            arrow.moveTo(shape.x, shape.y);
            arrow.lineTo(shape.x, shape.y + 8);
            arrow.lineTo(shape.x + 2.5, shape.y + 6);
            arrow.lineTo(shape.x + 5.5, shape.y + 6);
            arrow.closeSubpath();
            painter.fillPath(arrow, withOpacity(Qt::white, 0.9));
            painter.strokePath(arrow, QPen(withOpacity(Qt::black, 0.4), 0.5));
            break;
        }
        case MiniShape::Kind::glyph: {
            QFont font = painter.font();
            font.setPixelSize(std::max(1, static_cast<int>(shape.fontSize + 0.5)));
            font.setBold(shape.bold);
            painter.setFont(font);
            const QString text = QString::fromStdString(shape.text);
            // The fullscreen sign is missing from many desktops' fonts: its four corners are drawn instead.
            if (text == QString::fromUtf8("\u26F6") && !QFontMetricsF(font).inFontUcs4(0x26F6)) {
                paintFullscreenSign(painter, QPointF(shape.x, shape.y), shape.fontSize * 0.7, colour);
                break;
            }
            painter.setPen(colour);
            const QRectF around(shape.x - 20, shape.y - 20, 40, 40);
            painter.drawText(around, Qt::AlignCenter, text);
            break;
        }
        }
    }
}

} // namespace vidav
