// The small looping pictures beside the behaviour switches: each behaviour's drawing script turns a time into
// the list of shapes one frame of its 72 × 48 miniature shows, so the painter only paints and the pictures
// are checked frame by frame without a display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Which behaviour a miniature acts out.
enum class BehaviorAnim {
    hideFullscreen,
    hideNoSession,
    smartSuppress,
    collapseMouseLeave,
    clickJumpCollapse,
    hapticHover
};

/// The inks of the miniatures; the painter gives each its colour.
enum class MiniInk {
    zidizeGrey, ///< sRGB white level 0.06
    coverGrey,  ///< sRGB white level 0.08
    accent,     ///< the miniature's orange of eyes and vibration ticks
    white,
    black,
    green,
    orange, ///< the standard orange, not the accent
};

/// One shape of a frame, in points from the canvas's top-left corner, y downwards.
struct MiniShape {
    enum class Kind {
        roundedRect, ///< filled, continuous corners of `radius`
        rect,        ///< filled, square corners
        ellipse,     ///< filled, in the box
        ellipseLine, ///< stroked with `lineWidth`, in the box
        pointer,     ///< the arrow with its tip at (x, y): filled white 0.9, outlined black 0.4 at 0.5
        glyph,       ///< `text` centred on (x, y) at `fontSize`
    };
    Kind kind = Kind::rect;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double radius = 0;
    MiniInk ink = MiniInk::white;
    double opacity = 1;
    double lineWidth = 0;
    std::string text;
    double fontSize = 0;
    bool bold = false;
    bool operator==(const MiniShape&) const = default;
};

struct MiniCanvasSize {
    double width = 72;
    double height = 48;
};

/// The click-jump picture at one loop position.
struct ClickJumpCollapsePreviewTimeline {
    double expansion = 1;
    bool isClicking = false;
    double clickPulse = 0;
    double rippleRadius = 4;
    double cursorOffsetX = 34;
    double cursorOffsetY = 28;
    double targetY = 16;
    bool isJumping = false;
    double jumpFlash = 0;
    bool operator==(const ClickJumpCollapsePreviewTimeline&) const = default;
};

/// A progress of 1 or more counts by its fraction, a negative one as 0, one that is not a number gives the
/// resting state.
ClickJumpCollapsePreviewTimeline clickJumpCollapsePreviewTimeline(double progress);

namespace NotchMiniAnim {

using Frame = std::vector<MiniShape>;

/// The seconds of one loop of the behaviour's picture.
double loopLength(BehaviorAnim animation);
/// The time whose frame stands still under reduce motion.
double stillTime(BehaviorAnim animation);
/// Where `t` falls in the loop, in [0, 1); a time that is not finite counts as 0.
double loopPosition(BehaviorAnim animation, double t);

Frame drawFullscreen(MiniCanvasSize sz, double t);
Frame drawNoSession(MiniCanvasSize sz, double t);
Frame drawSuppress(MiniCanvasSize sz, double t);
Frame drawMouseLeave(MiniCanvasSize sz, double t);
Frame drawClickJumpCollapse(MiniCanvasSize sz, double t);
Frame drawHaptic(MiniCanvasSize sz, double t);
/// The behaviour's script.
Frame draw(BehaviorAnim animation, MiniCanvasSize sz, double t);

/// The behaviour's name as QML names it ("hideFullscreen" …), and back; an unknown name gives none.
std::string_view name(BehaviorAnim animation);
bool fromName(std::string_view name, BehaviorAnim& animation);

} // namespace NotchMiniAnim
} // namespace vidav
