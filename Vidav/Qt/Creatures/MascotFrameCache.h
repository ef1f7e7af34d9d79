// Finished mascot frames, kept by what they paint: the mascots on screen tick on one clock, so a column of
// sleeping cards of one species shows the same frame in step, and a frame painted once for the first is
// shared by the others instead of filling its cells, its figure layer and its letters again. A sleeper's
// figure, filled on whole pixels, takes the same pixels at most steps while its letters drift on: its
// picture is kept by the pixels it covers, and a new frame paints only the letters over it.
#pragma once

#include "Vidav/Creatures/MascotDisplayList.h"

#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <cstddef>
#include <span>
#include <vector>

namespace vidav::MascotFrameCache {

/// The parts a frame goes on screen in, bottom first: everything below the floating letters, then each
/// letter on its own. A sleeping mascot's figure breathes on one period and each of its letters drifts on a
/// period of its own, so nearly every step's whole frame is new while each of its parts comes back cycle
/// after cycle.
std::vector<std::span<const MascotShape>> frameParts(const MascotDisplayList& list);

/// The picture of `list` painted for a square of `size` points centred in `area` (points), at
/// `devicePixelRatio` pixels a point (the area's size rounded up to whole pixels), with `hints`: painted once
/// and kept, so mascots in step share it. Null for an empty area. Safe from any thread.
QImage centredFrame(const MascotDisplayList& list, double size, QSizeF area, double devicePixelRatio,
                    QPainter::RenderHints hints);

/// What the picture of `shapes` painted as `centredFrame` paints them depends on, as two independent
/// hashes of their values to a thousandth of a point: a view may keep its own copies of the pictures it
/// shows by it, and needs no picture (nor the painting of one) for a key it holds already.
struct FrameKey {
    std::size_t first = 0;
    std::size_t second = 0;
    bool operator==(const FrameKey&) const = default;
};
FrameKey frameKey(std::span<const MascotShape> shapes, double size, QSizeF area, double devicePixelRatio,
                  QPainter::RenderHints hints);

/// How many frames are kept now, and the frames painted (not copied) so far: for tests.
std::size_t keptFrames();
std::size_t paintedFrames();
/// Forgets every kept frame.
void clear();

} // namespace vidav::MascotFrameCache
