// Finished mascot frames, kept by what they paint: the mascots on screen tick on one clock, so a column of
// sleeping cards of one species shows the same frame in step, and a frame painted once for the first is
// copied to the others instead of filling its cells, its figure layer and its letters again.
#pragma once

#include "Vidav/Creatures/MascotDisplayList.h"

#include <cstddef>

class QPainter;

namespace vidav::MascotFrameCache {

/// Paints `list` for a square of `size` points at the painter's origin, as `MascotListPainter::paint` does,
/// into a device the caller has just cleared to transparent (a Qt Quick painted item's own picture): the
/// frame is painted once into a picture of the device's size and copied from then on, which is the same
/// pixels only over a clear device. Safe from any thread.
void paintOnClearDevice(QPainter& painter, const MascotDisplayList& list, double size);

/// How many frames are kept now, and the frames painted (not copied) so far: for tests.
std::size_t keptFrames();
std::size_t paintedFrames();
/// Forgets every kept frame.
void clear();

} // namespace vidav::MascotFrameCache
