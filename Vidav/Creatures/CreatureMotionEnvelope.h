// How far each species may move in each scene. A motion that suits one creature would push another out of its
// drawing area, so every species is measured once per scene and its room turned into four factors that scale
// the nominal motions down until they fit; and the frames of the sleeping, at-ease and waiting scenes, pure
// functions of a time in seconds.
//
// World units throughout: grid cell (column c, art row r) covers x from c to c + 1 and y from r + 2 to r + 3,
// y growing downwards.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>

namespace vidav {

enum class CreatureScene { sleep, atEase, working, waiting };
inline constexpr std::array<CreatureScene, 4> allCreatureScenes{
    CreatureScene::sleep, CreatureScene::atEase, CreatureScene::working, CreatureScene::waiting};

/// The pose of one instant, as the view applies it.
struct CreatureSceneFrame {
    double dy = 0;         ///< vertical shift of the whole creature; negative is upwards
    double squashX = 1;    ///< horizontal scale of the body about x = 7.5
    double squashY = 1;    ///< vertical scale of the body about the foot row
    double shakeX = 0;     ///< horizontal shift of the whole creature
    double faceDX = 0;     ///< horizontal shift of the eyes alone
    double eyeScale = 1;   ///< factor on the eye height
    double blinkPhase = 1; ///< eyelid openness, a further factor on the eye height (1 open)
    bool operator==(const CreatureSceneFrame&) const = default;
};

/// The share of each nominal motion that fits, each 0 ... 1.
struct CreatureMotionLimits {
    double lift = 1;
    double drop = 1;
    double lateral = 1;
    double grow = 1;
    bool operator==(const CreatureMotionLimits&) const = default;
};

/// The world region a scene shows: `w` wide from x = 0, `h` high from world row `y0`.
struct CreatureViewport {
    double w = 16;
    double h = 14;
    double y0 = 3;
    bool operator==(const CreatureViewport&) const = default;
};

struct CreatureBounds {
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    static constexpr CreatureBounds empty() { return {}; }
    bool isEmpty() const { return maxX < minX || maxY < minY; }
    /// The other box when one is empty, else the box of the smaller minima and larger maxima.
    CreatureBounds united(const CreatureBounds& other) const;
    bool operator==(const CreatureBounds&) const = default;
};

namespace CreatureMotionEnvelope {

inline constexpr CreatureViewport smallViewport{15, 12, 4};
inline constexpr CreatureViewport largeViewport{16, 14, 3};

CreatureBounds artBounds(std::span<const CreatureRun> runs);
/// Both eyes' box, widened above and below by half its height times `eyeGrowth`.
CreatureBounds faceBounds(const CreatureFace& face, double eyeGrowth);

/// The viewport of the sleeping and at-ease scenes: the small one when the idle art and eyes fit it.
/// Remembered per species id for as long as the record is the same.
CreatureViewport restViewport(const SpeciesRecord& spec);
/// The species' limits in `scene`, remembered per scene and species id for as long as the record is the same.
CreatureMotionLimits limits(CreatureScene scene, const SpeciesRecord& spec);
/// How many times limits were measured rather than remembered, over the life of the process.
std::uint64_t limitsMeasured();

CreatureSceneFrame sleepFrame(const SpeciesRecord& spec, double t);
CreatureSceneFrame atEaseFrame(const SpeciesRecord& spec, double t, std::uint64_t atEaseSeed);
CreatureSceneFrame waitingFrame(const SpeciesRecord& spec, double t);

} // namespace CreatureMotionEnvelope

} // namespace vidav
