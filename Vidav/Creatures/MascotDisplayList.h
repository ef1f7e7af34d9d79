// What one mascot frame paints, as a list that a painter replays in order: filled rectangles and
// quadrilaterals with a colour and an opacity, the soft disc of the alert halo and the floating "z" letters,
// all in points of the mascot's square. Shapes of the figure layer are drawn together into a layer of their
// own, its marks only where the figure's cells already are (source-atop); the layer then goes onto the canvas
// like any other shape. Built in plain C++ so every frame can be checked without a window.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

enum class MascotShapeKind {
    rect,   ///< `rect` filled
    quad,   ///< the polygon of `corners` filled
    halo,   ///< a disc filling `rect`, its edge softened over `blur` points
    letter, ///< `text` centred on (`rect.x`, `rect.y`) in the mascot's monospaced bold face of `fontSize`
            ///< points
};

/// Where a shape is drawn: on the canvas, or in the figure layer as a cell of the figure or as a mark that
/// shows only over those cells.
enum class MascotShapeLayer { canvas, figure, mark };

struct MascotShape {
    MascotShapeKind kind = MascotShapeKind::rect;
    MascotShapeLayer layer = MascotShapeLayer::canvas;
    CreatureRect rect;
    std::array<CreaturePoint, 4> corners{};
    CreatureRGB colour;
    double opacity = 1;
    double blur = 0;
    double fontSize = 0;
    std::string text;
    bool operator==(const MascotShape&) const = default;
};

struct MascotDisplayList {
    std::vector<MascotShape> shapes;
    bool operator==(const MascotDisplayList&) const = default;

    void rect(CreatureRect rect, CreatureRGB colour, double opacity = 1,
              MascotShapeLayer layer = MascotShapeLayer::canvas);
    void quad(const std::array<CreaturePoint, 4>& corners, CreatureRGB colour, double opacity,
              MascotShapeLayer layer);
    void halo(CreatureRect square, double blur, CreatureRGB colour, double opacity);
    void letter(CreaturePoint centre, double fontSize, CreatureRGB colour, double opacity, std::string text);
};

/// What the view around a scene says besides its time.
struct MascotSceneInputs {
    double size = 20;               ///< the square's side in points
    double speed = 1;               ///< the mascot speed the scene time was scaled by
    std::optional<double> askStart; ///< seconds since the reference date when the wait for the user began
    std::uint64_t atEaseSeed = 0;   ///< seed of the at-ease motion
    std::string sleepLetter = "z";  ///< the floating letter of the sleep scene, as the language has it
};

namespace MascotHalo {

/// The standard ease-in-out curve, the cubic Bézier through (0.42, 0) and (0.58, 1), at `x` in 0 ... 1.
double easeInOut(double x);

/// The alert halo's opacity at scene time `t`: 0 without a wait or at a speed of 0 or less; else, counted in
/// wall-clock seconds from the wait's start, it eases in to 0.12 over half a second and back out over the
/// next, once a second. 0 for a non-finite time.
double opacity(double t, double speed, std::optional<double> askStart);

/// The halo of a `size`-point mascot: a disc of 0.8 × `size` centred in the square, edge blurred over
/// 0.05 × `size`, in `colour`; nothing at an opacity of 0.
void add(MascotDisplayList& list, double size, CreatureRGB colour, double opacity);

} // namespace MascotHalo

/// A scene time the scenes can use: a non-finite one reads as 0.
double finiteSceneTime(double t);

} // namespace vidav
