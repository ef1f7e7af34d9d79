// Paints a mascot's display list with QPainter, into a Qt Quick item or into a QImage alike: runs of equal
// rectangles as one path each, on whole pixels, the figure layer in an image of its own with its marks
// source-atop, the halo as a radial-gradient disc and the letters in the bundled DejaVu Sans Mono Bold, each
// text outlined once and kept for every later paint, on any thread.
#pragma once

#include "Vidav/Creatures/MascotDisplayList.h"

#include <QFont>
#include <QImage>

class QPainter;

namespace vidav::MascotListPainter {

/// Paints `list` for a square of `size` points whose top-left corner is the painter's origin.
void paint(QPainter& painter, const MascotDisplayList& list, double size);

/// `list` in a transparent image of `size` points at `devicePixelRatio` pixels per point.
QImage image(const MascotDisplayList& list, double size, double devicePixelRatio);

/// The face of the floating letters.
QFont letterFont();

} // namespace vidav::MascotListPainter
