#include "Vidav/Qt/Creatures/MascotFrameCache.h"

#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vidav::MascotFrameCache {
namespace {

/// What a frame's pixels depend on besides its list: its square, where the painter puts it and the device's
/// pixels.
struct FramePlace {
    double size = 0;
    QTransform transform;
    int deviceWidth = 0;
    int deviceHeight = 0;
    double devicePixelRatio = 1;
    int hints = 0;
    bool operator==(const FramePlace&) const = default;
};

struct KeptFrame {
    std::size_t hash = 0;
    MascotDisplayList list;
    FramePlace place;
    QImage picture;
};

void mix(std::size_t& hash, std::size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

void mix(std::size_t& hash, double value) {
    mix(hash, static_cast<std::size_t>(std::bit_cast<std::uint64_t>(value)));
}

/// A thousandth of a point (and of full opacity) moves no pixel by a level (at most a rounding by one): lists
/// closer than that paint the same picture. The pose a cycle later, whose clock time is a few last bits
/// apart, is ten thousand times closer.
constexpr double keyQuantum = 1 << 10;

/// `value` as a key counts it: to the quantum, so that the same pose met a cycle later, which the clock's
/// floating-point time gives a few last bits apart, finds the picture kept for it.
void mixQuantized(std::size_t& hash, double value) {
    if (std::isfinite(value) && std::abs(value) < 1e12)
        mix(hash, static_cast<std::size_t>(std::llround(value * keyQuantum)));
    else
        mix(hash, value);
}

/// The device pixels a filled rectangle from `from` to `to` (device pixels along one axis) covers when it is
/// filled without antialiasing, as the first and the one past the last: the raster painter takes each edge
/// to the nearest 64th of a pixel and fills the pixels whose centres lie at or past the left edge's rounded
/// half, up to the right's.
std::pair<std::int64_t, std::int64_t> coveredSpan(double from, double to) {
    const auto edge = [](double at) { return (std::llround(at * 64) + 32) >> 6; };
    return {edge(from), edge(to)};
}

/// Whether `shapes` are all rectangles on the canvas: the painter fills those on whole pixels, so their
/// picture depends only on the pixels each covers, and their colours.
bool onWholePixels(std::span<const MascotShape> shapes) {
    return !shapes.empty() && std::ranges::all_of(shapes, [](const MascotShape& shape) {
        return shape.kind == MascotShapeKind::rect && shape.layer == MascotShapeLayer::canvas &&
               std::isfinite(shape.rect.x) && std::isfinite(shape.rect.y) &&
               std::isfinite(shape.rect.width) && std::isfinite(shape.rect.height) &&
               std::abs(shape.rect.x) < 1e6 && std::abs(shape.rect.y) < 1e6 &&
               std::abs(shape.rect.width) < 1e6 && std::abs(shape.rect.height) < 1e6;
    });
}

/// The hash of the pixels `shapes`, all rectangles on the canvas, cover at `place`: a sleeping figure's slow
/// rise and fall moves its cells by a fraction of a pixel at a step, so its picture comes back at most steps
/// though its list is new at each.
std::size_t wholePixelHashOf(std::span<const MascotShape> shapes, const FramePlace& place, std::size_t seed) {
    std::size_t hash = seed;
    mix(hash, shapes.size());
    const double ratio = place.devicePixelRatio;
    const auto device = [&](double x, double y) {
        const QPointF placed = place.transform.map(QPointF(x, y));
        return QPointF(placed.x() * ratio, placed.y() * ratio);
    };
    for (const MascotShape& shape : shapes) {
        const QPointF topLeft = device(shape.rect.x, shape.rect.y);
        const QPointF bottomRight = device(shape.rect.x + shape.rect.width, shape.rect.y + shape.rect.height);
        const auto [left, right] =
            coveredSpan(std::min(topLeft.x(), bottomRight.x()), std::max(topLeft.x(), bottomRight.x()));
        const auto [top, bottom] =
            coveredSpan(std::min(topLeft.y(), bottomRight.y()), std::max(topLeft.y(), bottomRight.y()));
        // An empty rectangle paints nothing, wherever it lies.
        if (left >= right || top >= bottom) {
            mix(hash, std::size_t{0x5eed});
            continue;
        }
        for (const std::int64_t edge : {left, right, top, bottom})
            mix(hash, static_cast<std::size_t>(edge));
        for (const double value : {shape.colour.r, shape.colour.g, shape.colour.b, shape.opacity})
            mixQuantized(hash, value);
    }
    mix(hash,
        static_cast<std::size_t>(place.deviceWidth) << 32 | static_cast<std::size_t>(place.deviceHeight));
    mix(hash, static_cast<std::size_t>(place.hints));
    return hash;
}

/// The hash of `shapes` at `place`, from `seed`; with `quantized`, of their values to the quantum.
std::size_t hashOf(std::span<const MascotShape> shapes, const FramePlace& place, std::size_t seed = 0,
                   bool quantized = false) {
    const auto mixValue = [quantized](std::size_t& hash, double value) {
        if (quantized)
            mixQuantized(hash, value);
        else
            mix(hash, value);
    };
    std::size_t hash = seed;
    mix(hash, shapes.size());
    for (const MascotShape& shape : shapes) {
        mix(hash, static_cast<std::size_t>(shape.kind) * 4 + static_cast<std::size_t>(shape.layer));
        for (const double value : {shape.rect.x, shape.rect.y, shape.rect.width, shape.rect.height,
                                   shape.colour.r, shape.colour.g, shape.colour.b, shape.opacity})
            mixValue(hash, value);
        if (shape.kind == MascotShapeKind::quad)
            for (const CreaturePoint& corner : shape.corners) {
                mixValue(hash, corner.x);
                mixValue(hash, corner.y);
            }
        if (shape.kind == MascotShapeKind::halo)
            mixValue(hash, shape.blur);
        if (shape.kind == MascotShapeKind::letter) {
            mixValue(hash, shape.fontSize);
            mix(hash, std::hash<std::string>{}(shape.text));
        }
    }
    for (const double value :
         {place.size, place.transform.m11(), place.transform.m12(), place.transform.m21(),
          place.transform.m22(), place.transform.dx(), place.transform.dy(), place.devicePixelRatio})
        mix(hash, value);
    mix(hash,
        static_cast<std::size_t>(place.deviceWidth) << 32 | static_cast<std::size_t>(place.deviceHeight));
    mix(hash, static_cast<std::size_t>(place.hints));
    return hash;
}

/// What is kept: the frames of the last few ticks. Frames come back only between mascots in step within one
/// tick (a scene's motion never lands on the very same frame twice), so a few frames serve every column of
/// like mascots on screen, and the oldest go first.
constexpr std::size_t keptFrameCount = 32;
constexpr std::size_t keptBytes = 6 * 1024 * 1024;

struct Frames {
    QMutex lock;
    std::deque<KeptFrame> kept; ///< oldest first
    std::size_t bytes = 0;
    std::size_t painted = 0;
};

Frames& frames() {
    static Frames shared;
    return shared;
}

std::size_t bytesOf(const KeptFrame& frame) {
    return static_cast<std::size_t>(frame.picture.sizeInBytes()) +
           frame.list.shapes.size() * sizeof(MascotShape) + sizeof(KeptFrame);
}

const KeptFrame* findKept(const Frames& shared, std::size_t hash, const MascotDisplayList& list,
                          const FramePlace& place) {
    // The newest first: a frame asked again is most often the one just painted.
    for (auto kept = shared.kept.rbegin(); kept != shared.kept.rend(); ++kept)
        if (kept->hash == hash && kept->place == place && kept->list == list)
            return &*kept;
    return nullptr;
}

QImage keptPicture(Frames& shared, std::size_t hash, const MascotDisplayList& list, const FramePlace& place) {
    const QMutexLocker locked(&shared.lock);
    const KeptFrame* kept = findKept(shared, hash, list, place);
    return kept ? kept->picture : QImage();
}

void keep(Frames& shared, KeptFrame frame) {
    const std::size_t bytes = bytesOf(frame);
    const QMutexLocker locked(&shared.lock);
    ++shared.painted;
    // Another thread may have painted the same frame meanwhile.
    if (bytes > keptBytes || findKept(shared, frame.hash, frame.list, frame.place))
        return;
    while (!shared.kept.empty() &&
           (shared.kept.size() >= keptFrameCount || shared.bytes + bytes > keptBytes)) {
        shared.bytes -= bytesOf(shared.kept.front());
        shared.kept.pop_front();
    }
    shared.kept.push_back(std::move(frame));
    shared.bytes += bytes;
}

/// The pictures of figures on whole pixels (a sleeping mascot's cells and shadow) painted alone on a clear
/// picture, kept by the pixels they cover: a sleeper's figure rises and falls by fractions of a pixel, so the
/// few pictures it takes come back at most steps while its letters drift on.
struct Figures {
    struct Kept {
        std::size_t first = 0;
        std::size_t second = 0;
        QImage picture;
    };
    static constexpr std::size_t keptCount = 64;
    static constexpr std::size_t keptBytes = 2 * 1024 * 1024;
    QMutex lock;
    std::deque<Kept> kept; ///< oldest first
    std::size_t bytes = 0;
};

Figures& figures() {
    static Figures shared;
    return shared;
}

/// A clear picture of `place`'s own pixels with `list` painted on it under the place's transform.
QImage paintedOnClear(const MascotDisplayList& list, const FramePlace& place) {
    QImage picture(place.deviceWidth, place.deviceHeight, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(place.devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter inPicture(&picture);
    inPicture.setRenderHints(QPainter::RenderHints(place.hints));
    inPicture.setWorldTransform(place.transform);
    MascotListPainter::paint(inPicture, list, place.size);
    return picture;
}

/// The picture of `shapes`, all on whole pixels, alone at `place`: kept, or painted now and kept.
QImage figurePicture(std::span<const MascotShape> shapes, const FramePlace& place) {
    Figures& shared = figures();
    const std::size_t first = wholePixelHashOf(shapes, place, 2);
    const std::size_t second = wholePixelHashOf(shapes, place, 0x2545f4914f6cdd1dULL);
    {
        const QMutexLocker locked(&shared.lock);
        for (auto kept = shared.kept.rbegin(); kept != shared.kept.rend(); ++kept)
            if (kept->first == first && kept->second == second)
                return kept->picture;
    }
    QImage picture = paintedOnClear(MascotDisplayList{{shapes.begin(), shapes.end()}}, place);
    const auto bytes = static_cast<std::size_t>(picture.sizeInBytes());
    {
        const QMutexLocker counted(&frames().lock);
        ++frames().painted;
    }
    const QMutexLocker locked(&shared.lock);
    if (bytes > Figures::keptBytes)
        return picture;
    while (!shared.kept.empty() &&
           (shared.kept.size() >= Figures::keptCount || shared.bytes + bytes > Figures::keptBytes)) {
        shared.bytes -= static_cast<std::size_t>(shared.kept.front().picture.sizeInBytes());
        shared.kept.pop_front();
    }
    shared.kept.push_back({first, second, picture});
    shared.bytes += bytes;
    return picture;
}

/// The frame kept for `list` at `place`, or painted now on a clear picture of the place's own pixels under
/// its transform, and kept. A frame whose figure lies on whole pixels below its letters starts from the
/// figure's kept picture, which is the very pixels its painting leaves on the clear picture, and paints only
/// the letters over it.
QImage keptOrPainted(const MascotDisplayList& list, const FramePlace& place) {
    Frames& shared = frames();
    const std::size_t hash = hashOf(list.shapes, place);
    QImage picture = keptPicture(shared, hash, list, place);
    if (!picture.isNull())
        return picture;
    const std::vector<std::span<const MascotShape>> parts = frameParts(list);
    if (parts.size() > 1 && onWholePixels(parts.front())) {
        picture = figurePicture(parts.front(), place).copy();
        picture.setDevicePixelRatio(place.devicePixelRatio);
        const std::span<const MascotShape> letters =
            std::span<const MascotShape>(list.shapes).subspan(parts.front().size());
        QPainter inPicture(&picture);
        inPicture.setRenderHints(QPainter::RenderHints(place.hints));
        inPicture.setWorldTransform(place.transform);
        MascotListPainter::paint(inPicture, MascotDisplayList{{letters.begin(), letters.end()}}, place.size);
    } else {
        picture = paintedOnClear(list, place);
    }
    keep(shared, {hash, list, place, picture});
    return picture;
}

/// Where a square of `size` centred in `area` lands on the area's own pixels; none for an empty area.
std::optional<FramePlace> centredPlace(double size, QSizeF area, double devicePixelRatio,
                                       QPainter::RenderHints hints) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const int width = static_cast<int>(std::ceil(area.width() * ratio));
    const int height = static_cast<int>(std::ceil(area.height() * ratio));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return FramePlace{size,  QTransform::fromTranslate((area.width() - size) / 2, (area.height() - size) / 2),
                      width, height,
                      ratio, static_cast<int>(hints)};
}

} // namespace

std::vector<std::span<const MascotShape>> frameParts(const MascotDisplayList& list) {
    const std::span<const MascotShape> shapes(list.shapes);
    std::size_t letters = shapes.size();
    while (letters > 0 && shapes[letters - 1].kind == MascotShapeKind::letter &&
           shapes[letters - 1].layer == MascotShapeLayer::canvas)
        --letters;
    std::vector<std::span<const MascotShape>> parts;
    if (letters > 0)
        parts.push_back(shapes.first(letters));
    for (std::size_t at = letters; at < shapes.size(); ++at)
        parts.push_back(shapes.subspan(at, 1));
    return parts;
}

QImage centredFrame(const MascotDisplayList& list, double size, QSizeF area, double devicePixelRatio,
                    QPainter::RenderHints hints) {
    const auto place = centredPlace(size, area, devicePixelRatio, hints);
    return place ? keptOrPainted(list, *place) : QImage();
}

FrameKey frameKey(std::span<const MascotShape> shapes, double size, QSizeF area, double devicePixelRatio,
                  QPainter::RenderHints hints) {
    const auto place = centredPlace(size, area, devicePixelRatio, hints);
    if (!place)
        return {};
    // A second hash from another start: two frames that share both are not met in practice.
    constexpr std::size_t otherSeed = 0x51ed270b2b1d4f6dULL;
    if (onWholePixels(shapes))
        return {wholePixelHashOf(shapes, *place, 1), wholePixelHashOf(shapes, *place, otherSeed + 1)};
    return {hashOf(shapes, *place, 0, true), hashOf(shapes, *place, otherSeed, true)};
}

std::size_t keptFrames() {
    const QMutexLocker locked(&frames().lock);
    return frames().kept.size();
}

std::size_t paintedFrames() {
    const QMutexLocker locked(&frames().lock);
    return frames().painted;
}

void clear() {
    {
        Frames& shared = frames();
        const QMutexLocker locked(&shared.lock);
        shared.kept.clear();
        shared.bytes = 0;
    }
    Figures& kept = figures();
    const QMutexLocker locked(&kept.lock);
    kept.kept.clear();
    kept.bytes = 0;
}

} // namespace vidav::MascotFrameCache
