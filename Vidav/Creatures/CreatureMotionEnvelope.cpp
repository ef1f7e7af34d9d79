#include "Vidav/Creatures/CreatureMotionEnvelope.h"

#include "Vidav/Creatures/CreatureSceneMath.h"
#include "Vidav/Creatures/MascotMotion.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <unordered_map>
#include <utility>

namespace vidav {

CreatureBounds CreatureBounds::united(const CreatureBounds& other) const {
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    return {std::min(minX, other.minX), std::max(maxX, other.maxX), std::min(minY, other.minY),
            std::max(maxY, other.maxY)};
}

namespace CreatureMotionEnvelope {

namespace {

struct SceneParameters {
    double scale;
    double lift;
    double drop;
    double sideSquash;
    double stretch;
    double shake;
    double glance;
    double eyeGrowth;
};

SceneParameters parameters(CreatureScene scene) {
    switch (scene) {
    case CreatureScene::sleep:
        return {0.9, 0.78, 0.78, 0, 0, 0, 0, 0};
    case CreatureScene::atEase:
        return {1.0, 0, 0, 0, 0.02, 0, 0.7, 0};
    case CreatureScene::working:
        return {1.0, 1.0, 1.0, 0, 0, 0, 0, 0};
    case CreatureScene::waiting:
        break;
    }
    return {1.0, 8.0, 1.5, 0.03, 0, 0.6, 0, 0.3};
}

/// The art and the face a scene draws.
struct ScenePose {
    const std::vector<CreatureRun>& art;
    const CreatureFace& face;
};

ScenePose scenePose(CreatureScene scene, const SpeciesRecord& spec) {
    switch (scene) {
    case CreatureScene::working:
        return {spec.workingArt, spec.workingFace};
    case CreatureScene::waiting:
        return {spec.waitingArt, spec.waitingFace};
    case CreatureScene::sleep:
    case CreatureScene::atEase:
        break;
    }
    return {spec.idleArt, spec.idleFace};
}

/// room / need capped at 1 and raised to 0; a need of 0 or less always fits.
double share(double room, double need) {
    if (need <= 0)
        return 1;
    return std::clamp(room / need, 0.0, 1.0);
}

CreatureBounds scaledAboutFoot(const CreatureBounds& box, double scale, double foot) {
    return {scale * (box.minX - 7.5) + 7.5, scale * (box.maxX - 7.5) + 7.5, foot + scale * (box.minY - foot),
            foot + scale * (box.maxY - foot)};
}

CreatureMotionLimits walkLimits(CreatureScene scene, const SpeciesRecord& spec) {
    const SceneParameters p = parameters(scene);
    const double foot = spec.footWorldY;
    const ScenePose pose = scenePose(scene, spec);
    CreatureBounds face = faceBounds(pose.face, p.eyeGrowth);
    CreatureBounds all = artBounds(pose.art).united(face);
    if (all.isEmpty())
        return {};
    all = scaledAboutFoot(all, p.scale, foot);
    if (!face.isEmpty())
        face = scaledAboutFoot(face, p.scale, foot);

    const CreatureViewport view =
        scene == CreatureScene::sleep || scene == CreatureScene::atEase ? restViewport(spec) : largeViewport;
    const double margin = (view.w - view.h) / 2;
    const double headroom = all.minY - (view.y0 - margin);
    const double floor = view.y0 + view.h + margin - all.maxY;

    CreatureMotionLimits limits;
    limits.lift = p.lift <= 0 ? 1 : std::clamp(headroom / p.lift, 0.0, 1.0);
    limits.drop = p.drop <= 0 ? 1 : std::clamp(floor / p.drop, 0.0, 1.0);

    const double up = p.stretch * std::max(foot - all.minY, 0.0);
    const double down = p.stretch * std::max(all.maxY - foot, 0.0);
    const auto growShare = [](double room, double need) {
        return need <= 0 || room / need >= 1 ? 1.0 : std::max(room / need, 0.0);
    };
    limits.grow = std::min(growShare(headroom, up), growShare(floor, down));

    // The landing squash widens the body by this much per unit of distance from the centre line.
    const double widening = p.drop * p.sideSquash * limits.drop;
    double lateral = std::min(share(all.minX, p.shake + std::max(7.5 - all.minX, 0.0) * widening),
                              share(view.w - all.maxX, p.shake + std::max(all.maxX - 7.5, 0.0) * widening));
    if (!face.isEmpty()) {
        const double eyes = p.shake + p.glance;
        lateral = std::min({lateral, share(face.minX, eyes + std::max(7.5 - face.minX, 0.0) * widening),
                            share(view.w - face.maxX, eyes + std::max(face.maxX - 7.5, 0.0) * widening)});
    }
    limits.lateral = lateral;
    return limits;
}

// Process-wide memo tables of the main thread, where the views draw. An entry counts only while its record
// is the one asked about; it is replaced otherwise, never removed.
std::unordered_map<std::string, std::pair<SpeciesRecord, CreatureViewport>>& restViewportTable() {
    static std::unordered_map<std::string, std::pair<SpeciesRecord, CreatureViewport>> table;
    return table;
}

std::map<std::pair<CreatureScene, std::string>, std::pair<SpeciesRecord, CreatureMotionLimits>>&
limitsTable() {
    static std::map<std::pair<CreatureScene, std::string>, std::pair<SpeciesRecord, CreatureMotionLimits>>
        table;
    return table;
}

std::uint64_t measured = 0;

/// The seeded number of the at-ease glance.
double glanceNumber(std::int64_t window, std::uint64_t seed, std::uint64_t salt) {
    return MascotMotion::unitValue(window, seed ^ salt);
}

constexpr std::array<CreatureSceneMath::Keyframe, 18> hopCurve{{{0, 0},
                                                                {0.03, 0},
                                                                {0.1, -1},
                                                                {0.15, 1.5},
                                                                {0.175, -8},
                                                                {0.2, -8},
                                                                {0.25, 1.5},
                                                                {0.275, -6},
                                                                {0.3, -6},
                                                                {0.35, 1},
                                                                {0.375, -4},
                                                                {0.4, -4},
                                                                {0.45, 0.8},
                                                                {0.475, -2},
                                                                {0.5, -2},
                                                                {0.55, 0.3},
                                                                {0.62, 0},
                                                                {1, 0}}};

} // namespace

CreatureBounds artBounds(std::span<const CreatureRun> runs) {
    CreatureBounds box;
    for (const CreatureRun& run : runs) {
        // A run of no cells covers nothing (its box would be a line, not empty).
        if (run.width <= 0)
            continue;
        const CreatureBounds cells{double(run.col), double(run.col + run.width), double(run.row + 2),
                                   double(run.row + 3)};
        box = box.united(cells);
    }
    return box;
}

CreatureBounds faceBounds(const CreatureFace& face, double eyeGrowth) {
    CreatureBounds box;
    for (const CreatureRect& eye : {face.leftEye, face.rightEye}) {
        // An eye of no area is no eye: a species drawn without eyes has none to make room for.
        if (eye.width == 0 || eye.height == 0)
            continue;
        const double x0 = std::min(eye.x, eye.x + eye.width);
        const double y0 = std::min(eye.y, eye.y + eye.height);
        box = box.united({x0, x0 + std::abs(eye.width), y0 + 2, y0 + 2 + std::abs(eye.height)});
    }
    if (!box.isEmpty()) {
        const double d = eyeGrowth * (box.maxY - box.minY) * 0.5;
        box.minY -= d;
        box.maxY += d;
    }
    return box;
}

CreatureViewport restViewport(const SpeciesRecord& spec) {
    auto& table = restViewportTable();
    if (const auto found = table.find(spec.id); found != table.end() && found->second.first == spec)
        return found->second.second;
    const CreatureBounds idle = artBounds(spec.idleArt).united(faceBounds(spec.idleFace, 0));
    const bool fitsSmall = idle.isEmpty() || (idle.minX >= -1e-9 && idle.maxX <= 15.000000001 &&
                                              idle.minY >= 2.499999999 && idle.maxY <= 17.500000001);
    const CreatureViewport viewport = fitsSmall ? smallViewport : largeViewport;
    table.insert_or_assign(spec.id, std::pair{spec, viewport});
    return viewport;
}

CreatureMotionLimits limits(CreatureScene scene, const SpeciesRecord& spec) {
    auto& table = limitsTable();
    auto key = std::pair{scene, spec.id};
    if (const auto found = table.find(key); found != table.end() && found->second.first == spec)
        return found->second.second;
    ++measured;
    const CreatureMotionLimits computed = walkLimits(scene, spec);
    table.insert_or_assign(std::move(key), std::pair{spec, computed});
    return computed;
}

std::uint64_t limitsMeasured() {
    return measured;
}

CreatureSceneFrame sleepFrame(const SpeciesRecord& spec, double t) {
    const CreatureMotionLimits room = limits(CreatureScene::sleep, spec);
    const double omega = 2 * std::numbers::pi * t;
    const double v =
        std::sin(omega / spec.rhythm.idlePeriod1) * 0.51 + std::sin(omega / spec.rhythm.idlePeriod2) * 0.27;
    CreatureSceneFrame frame;
    frame.dy = v * (v < 0 ? room.lift : room.drop);
    frame.squashX = frame.squashY = 0.9;
    // The half-closed eyes squeeze shut for 0.2 s every 4 s.
    const double m = t - 4 * std::trunc(t / 4);
    frame.blinkPhase = m > 3.5 && m < 3.7 ? 0.15 : 0.5;
    return frame;
}

CreatureSceneFrame atEaseFrame(const SpeciesRecord& spec, double t, std::uint64_t atEaseSeed) {
    const CreatureMotionLimits room = limits(CreatureScene::atEase, spec);
    const std::int64_t k = MascotMotion::windowIndex(t / 7.5);
    const std::uint64_t seed = spec.rhythm.quirkSeed ^ atEaseSeed;
    double glance = 0;
    if (glanceNumber(k, seed, 0x9D2C) > 0.3) {
        const double start = (0.2 + 0.55 * glanceNumber(k, seed, 0)) * 7.5;
        const double tau = t - 7.5 * static_cast<double>(k) - start;
        if (tau >= 0 && tau < 1.1)
            glance = std::sin(tau / 1.1 * std::numbers::pi) * 0.7;
    }
    const bool positive = static_cast<std::int64_t>(2 * glanceNumber(k, seed, 0x51DE)) % 2 == 1;
    CreatureSceneFrame frame;
    frame.squashY = room.grow * (CreatureSceneMath::atEaseBreathScale(t) - 1) + 1;
    frame.faceDX = room.lateral * (positive ? glance : -glance);
    frame.blinkPhase = std::max(0.12, MascotMotion::blink(t, spec.rhythm.blinkSeed ^ atEaseSeed));
    return frame;
}

CreatureSceneFrame waitingFrame(const SpeciesRecord& spec, double t) {
    const CreatureMotionLimits room = limits(CreatureScene::waiting, spec);
    const double p = std::fmod(t, 3.5) / 3.5;
    const double hop = CreatureSceneMath::lerp(hopCurve, p);
    CreatureSceneFrame frame;
    frame.dy = hop * (hop < 0 ? room.lift : room.drop);
    if (frame.dy > 0.5) {
        frame.squashX = 1 + room.lateral * 0.03 * frame.dy;
        frame.squashY = 1 - 0.02 * frame.dy;
    }
    if (p > 0.15 && p < 0.55)
        frame.shakeX = std::sin(80 * p) * 0.6 * room.lateral;
    if (p > 0.03 && p < 0.15)
        frame.eyeScale = 1.3;
    return frame;
}

} // namespace CreatureMotionEnvelope

} // namespace vidav
