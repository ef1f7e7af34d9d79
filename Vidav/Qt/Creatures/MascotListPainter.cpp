#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include "Vidav/Qt/Theme/VidavFontBook.h"

#include <QColor>
#include <QFontMetricsF>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>

namespace vidav::MascotListPainter {
namespace {

/// The pixel size the letter's outline is taken at before it is scaled to the asked size, so that any
/// fractional size is drawn exactly.
constexpr int letterOutlineSize = 100;

QColor colourOf(const MascotShape& shape) {
    return QColor::fromRgbF(static_cast<float>(shape.colour.r), static_cast<float>(shape.colour.g),
                            static_cast<float>(shape.colour.b),
                            static_cast<float>(std::clamp(shape.opacity, 0.0, 1.0)));
}

QRectF rectOf(const CreatureRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

bool sameFill(const MascotShape& a, const MascotShape& b) {
    return a.kind == MascotShapeKind::rect && b.kind == MascotShapeKind::rect && a.layer == b.layer &&
           a.colour == b.colour && a.opacity == b.opacity;
}

void paintHalo(QPainter& painter, const MascotShape& shape) {
    const QRectF disc = rectOf(shape.rect);
    const double radius = disc.width() / 2;
    if (!(radius > 0))
        return;
    QColor solid = colourOf(shape);
    QColor clear = solid;
    clear.setAlphaF(0);
    QRadialGradient gradient(disc.center(), radius);
    gradient.setColorAt(0, solid);
    gradient.setColorAt(std::clamp((radius - 2 * shape.blur) / radius, 0.0, 1.0), solid);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(disc);
}

/// A text's outline at `letterOutlineSize` and the frame it is centred by, taken once per text.
struct LetterOutline {
    QPainterPath path;
    double advance = 0;
    double ascent = 0;
    double descent = 0;
};

/// The outline of `text`, made on first use and kept: outlining runs the font engine's hinting, which is
/// what a sleeping mascot's letters would otherwise cost at every frame. Painting may run on the render
/// thread while the main thread paints an image, so the outlines are shared under a lock; a copy of a path
/// shares its data.
LetterOutline letterOutline(const std::string& text) {
    // A few texts ever reach it (the sleep letter of each language); a full table starts again.
    constexpr std::size_t keptOutlines = 32;
    static QMutex lock;
    static std::unordered_map<std::string, LetterOutline> outlines;
    const QMutexLocker locked(&lock);
    if (const auto found = outlines.find(text); found != outlines.end())
        return found->second;
    if (outlines.size() >= keptOutlines)
        outlines.clear();
    QFont font = letterFont();
    font.setPixelSize(letterOutlineSize);
    const QString shown = QString::fromStdString(text);
    const QFontMetricsF metrics(font);
    LetterOutline made;
    made.path.addText(0, 0, font, shown);
    made.advance = metrics.horizontalAdvance(shown);
    made.ascent = metrics.ascent();
    made.descent = metrics.descent();
    return outlines.emplace(text, std::move(made)).first->second;
}

void paintLetter(QPainter& painter, const MascotShape& shape) {
    if (!(shape.fontSize > 0) || shape.text.empty() || !(shape.opacity > 0))
        return;
    const LetterOutline outline = letterOutline(shape.text);
    const double scale = shape.fontSize / letterOutlineSize;
    // The text's frame (its advance by its line height) is centred on the point.
    const double width = outline.advance * scale;
    const double height = (outline.ascent + outline.descent) * scale;
    painter.save();
    painter.translate(shape.rect.x - width / 2, shape.rect.y - height / 2 + outline.ascent * scale);
    painter.scale(scale, scale);
    painter.fillPath(outline.path, colourOf(shape));
    painter.restore();
}

/// Paints shapes from `first` on, stopping at the first shape of another layer than `layer`; returns where it
/// stopped.
std::size_t paintShapes(QPainter& painter, std::span<const MascotShape> shapes, std::size_t first,
                        MascotShapeLayer layer) {
    std::size_t index = first;
    while (index < shapes.size() && shapes[index].layer == layer) {
        const MascotShape& shape = shapes[index];
        switch (shape.kind) {
        case MascotShapeKind::rect: {
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            std::size_t end = index;
            for (; end < shapes.size() && sameFill(shapes[end], shape); ++end)
                path.addRect(rectOf(shapes[end].rect));
            // Cells are filled on whole pixels: two cells that meet at a fraction of a pixel then share
            // it exactly, where softened edges would let the ground show through as a seam.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillPath(path, colourOf(shape));
            painter.setRenderHint(QPainter::Antialiasing, true);
            index = end;
            continue;
        }
        case MascotShapeKind::quad: {
            QPainterPath path;
            QPolygonF polygon;
            for (const CreaturePoint& corner : shape.corners)
                polygon << QPointF(corner.x, corner.y);
            path.addPolygon(polygon);
            path.closeSubpath();
            painter.fillPath(path, colourOf(shape));
            break;
        }
        case MascotShapeKind::halo:
            paintHalo(painter, shape);
            break;
        case MascotShapeKind::letter:
            paintLetter(painter, shape);
            break;
        }
        ++index;
    }
    return index;
}

/// The figure layer from `first` on: its cells, then its marks only where the cells are; returns the index
/// after it.
std::size_t paintLayer(QPainter& painter, std::span<const MascotShape> shapes, std::size_t first,
                       double size) {
    // Poses may lean a little beyond the square: the layer reaches a quarter of it further on every side.
    const double margin = size / 4;
    const double ratio = std::max(painter.device()->devicePixelRatioF(), 1.0);
    const int pixels = static_cast<int>(std::ceil((size + 2 * margin) * ratio));
    // One layer image per thread, reused while its size fits: every mascot paints one each frame.
    thread_local QImage layer;
    if (layer.width() != pixels || layer.height() != pixels)
        layer = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    std::size_t index = first;
    {
        QPainter inLayer(&layer);
        inLayer.setRenderHint(QPainter::Antialiasing);
        inLayer.translate(margin, margin);
        while (index < shapes.size() && shapes[index].layer != MascotShapeLayer::canvas) {
            inLayer.setCompositionMode(shapes[index].layer == MascotShapeLayer::mark
                                           ? QPainter::CompositionMode_SourceAtop
                                           : QPainter::CompositionMode_SourceOver);
            index = paintShapes(inLayer, shapes, index, shapes[index].layer);
        }
    }
    painter.drawImage(QPointF(-margin, -margin), layer);
    return index;
}

} // namespace

QFont letterFont() {
    // The bundled faces are registered once per process; the system's DejaVu serves when they are missing.
    (void)VidavFontBook::available();
    QFont font("DejaVu Sans Mono");
    font.setWeight(QFont::Bold);
    font.setStyleHint(QFont::Monospace);
    return font;
}

void paint(QPainter& painter, const MascotDisplayList& list, double size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const std::span<const MascotShape> shapes = list.shapes;
    std::size_t index = 0;
    while (index < shapes.size())
        index = shapes[index].layer == MascotShapeLayer::canvas
                    ? paintShapes(painter, shapes, index, MascotShapeLayer::canvas)
                    : paintLayer(painter, shapes, index, size);
    painter.restore();
}

QImage image(const MascotDisplayList& list, double size, double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const int pixels = std::max(1, static_cast<int>(std::lround(size * ratio)));
    QImage picture(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, list, size);
    return picture;
}

} // namespace vidav::MascotListPainter
