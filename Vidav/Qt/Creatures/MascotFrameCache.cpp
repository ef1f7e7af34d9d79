#include "Vidav/Qt/Creatures/MascotFrameCache.h"

#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTransform>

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

/// The frame kept for `list` at `place`, or painted now on a clear picture of the place's own pixels under
/// its transform, and kept.
QImage keptOrPainted(const MascotDisplayList& list, const FramePlace& place) {
    Frames& shared = frames();
    const std::size_t hash = hashOf(list.shapes, place);
    QImage picture = keptPicture(shared, hash, list, place);
    if (!picture.isNull())
        return picture;
    picture = QImage(place.deviceWidth, place.deviceHeight, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(place.devicePixelRatio);
    picture.fill(Qt::transparent);
    {
        QPainter inPicture(&picture);
        inPicture.setRenderHints(QPainter::RenderHints(place.hints));
        inPicture.setWorldTransform(place.transform);
        MascotListPainter::paint(inPicture, list, place.size);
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
    return {hashOf(shapes, *place, 0, true), hashOf(shapes, *place, 0x51ed270b2b1d4f6dULL, true)};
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
    Frames& shared = frames();
    const QMutexLocker locked(&shared.lock);
    shared.kept.clear();
    shared.bytes = 0;
}

} // namespace vidav::MascotFrameCache
