// A plain vector path, y growing downwards, which the QML side turns into a shape.
#pragma once

#include <vector>

namespace vidav {

struct PathPoint {
    double x = 0;
    double y = 0;
    bool operator==(const PathPoint&) const = default;
};

/// One step of a path. A curve is cubic: `control1`, `control2`, then `to`.
struct PathElement {
    enum class Kind { moveTo, lineTo, curveTo, close };
    Kind kind = Kind::moveTo;
    PathPoint to;
    PathPoint control1;
    PathPoint control2;
    bool operator==(const PathElement&) const = default;
};

using ShapePath = std::vector<PathElement>;

} // namespace vidav
