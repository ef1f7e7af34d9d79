// The Vodav character's pose: which frame of a scene to paint at time t, its squash and stretch, vertical
// offset, eye height and offset, and the alert scene's "!" mark; and the floating "z" letters of the sleep
// scene. Pure functions of the scene, the time and a seed.
#pragma once

#include "Vidav/Creatures/CreatureSceneMath.h"
#include "Vidav/Creatures/VodavArt.h"

#include <cstdint>
#include <string>

namespace vidav {

struct VodavPoseState {
    std::string frame = "a"; ///< the frame key within the scene
    double dy = 0;           ///< vertical offset in cells; positive moves down
    double sx = 1;           ///< horizontal scale about x = 7.5
    double sy = 1;           ///< vertical scale about the scene's base line
    double faceDX = 0;       ///< horizontal offset of the eyes
    double eyeScale = 1;
    double blink = 1; ///< eye openness, 1 open
    bool faceAlert = false;
    double bangOpacity = 0; ///< the "!" mark is not drawn at 0.01 or less
    double bangScale = 0;
    CreaturePoint bangOrigin{13, 4}; ///< top-left corner of the mark, in cells
    bool operator==(const VodavPoseState&) const = default;
};

/// One floating "z" of the sleep scene.
struct VodavZ {
    double fontSize = 6; ///< points
    double opacity = 0;
    double offsetX = 0; ///< points from the view's centre
    double offsetY = 0;
    bool operator==(const VodavZ&) const = default;
};

namespace VodavMotion {

/// The alert scene's frames, (seconds, frame key), played in order and repeated: 3.3 s in all.
struct AlertStep {
    double duration;
    std::string_view key;
};
inline constexpr std::array<AlertStep, 7> alertSequence{
    {{0.12, "a"}, {0.48, "b"}, {0.26, "c"}, {0.16, "b"}, {0.26, "c"}, {1.62, "b"}, {0.40, "a"}}};
inline constexpr double alertCycle = 3.3;

/// The breath curve at phase p: rising over [0, 0.35), falling over [0.35, 0.8), 0 after.
double breath(double p);

VodavPoseState state(RodarScene scene, double t, std::uint64_t atEaseSeed);
/// The "z" number `index` at t, for a view `size` points on a side.
VodavZ z(int index, double t, double size);

} // namespace VodavMotion

} // namespace vidav
