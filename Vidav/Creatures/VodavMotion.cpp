#include "Vidav/Creatures/VodavMotion.h"

#include "Vidav/Creatures/MascotMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vidav::VodavMotion {

namespace {

using CreatureSceneMath::Keyframe;
using MascotMotion::unitValue;
using MascotMotion::windowIndex;

constexpr std::array<Keyframe, 11> alertDy{{{0, 0},
                                            {0.036, 0},
                                            {0.037, 0.6},
                                            {0.07, 0},
                                            {0.62, 0},
                                            {0.64, 0.45},
                                            {0.665, 0},
                                            {0.7, 0},
                                            {0.72, 0.45},
                                            {0.745, 0},
                                            {1, 0}}};
constexpr std::array<Keyframe, 5> bangOpacityKeys{{{0, 0}, {0.03, 1}, {0.78, 1}, {0.86, 0}, {1, 0}}};
constexpr std::array<Keyframe, 5> bangScaleKeys{{{0, 0.5}, {0.03, 1.22}, {0.11, 1}, {0.78, 1}, {0.86, 0}}};

/// The phase of t in a period, keeping the sign of t.
double phaseOf(double t, double period) {
    return std::fmod(t / period, 1.0);
}

void sleepPose(VodavPoseState& pose, double t) {
    const double b = breath(phaseOf(t, 5.7));
    pose.sx = 0.93;
    pose.sy = (1 + 0.045 * b) * 0.93;
}

void atEasePose(VodavPoseState& pose, double t, std::uint64_t seed) {
    pose.sy = 1 + 0.022 * breath(phaseOf(t, 5.1));
    pose.blink = std::max(MascotMotion::blink(t, seed ^ 0xA11), 0.1);
    const std::int64_t n = windowIndex(t / 7.5);
    double glance = 0;
    if (unitValue(n, seed ^ 0x973D) > 0.3) {
        const double start = (unitValue(n, seed ^ 0xA11) * 0.55 + 0.2) * 7.5;
        const double local = t - 7.5 * static_cast<double>(n) - start;
        if (local >= 0 && local < 1.1)
            glance = 0.7 * std::sin(std::numbers::pi * local / 1.1);
    }
    const bool odd = static_cast<std::int64_t>(2 * unitValue(n, seed ^ 0x5BCF)) % 2 == 1;
    pose.faceDX = odd ? glance : -glance;
}

void workPose(VodavPoseState& pose, double t) {
    const MascotMotion::TypingStroke stroke = MascotMotion::typingStroke(t, 0.17, 0xA12);
    if (stroke.active && stroke.slot > 0)
        pose.frame = stroke.slot % 2 == 1 ? "c" : "b";
    const std::int64_t n = windowIndex(t / 12.4);
    double look = 0;
    if (unitValue(n, 0x973F) > 0.3) {
        const double start = (unitValue(n, 0xA13) * 0.55 + 0.2) * 12.4;
        const double local = t - 12.4 * static_cast<double>(n) - start;
        if (local >= 0 && local < 1.5)
            look = std::sin(std::numbers::pi * local / 1.5);
    }
    if (look > 0.5)
        pose.frame = "d";
    pose.dy = 0.45 * std::sin(2 * std::numbers::pi * t / 0.47) * (1 - look) +
              0.2 * std::sin(2 * std::numbers::pi * t / 3.4) * look;
    pose.blink = std::max(MascotMotion::blink(t, 0xA14), 0.1);
}

void alertPose(VodavPoseState& pose, double t) {
    const double local = std::fmod(t, alertCycle);
    pose.frame = "a";
    double end = 0;
    for (const AlertStep& step : alertSequence) {
        end += step.duration;
        if (end > local) {
            pose.frame = std::string(step.key);
            break;
        }
    }
    const double p = local / alertCycle;
    pose.dy = CreatureSceneMath::lerp(alertDy, p);
    pose.eyeScale = p > 0.036 && p < 0.13 ? 1.25 : 1;
    pose.bangOpacity = CreatureSceneMath::lerp(bangOpacityKeys, p);
    pose.bangScale = CreatureSceneMath::lerp(bangScaleKeys, p);
    pose.faceAlert = pose.bangOpacity > 0.4;
    pose.bangOrigin = {13, 4 + 0.1 * pose.dy};
}

} // namespace

double breath(double p) {
    if (p < 0.35)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * p / 0.35);
    if (p < 0.8)
        return 0.5 + 0.5 * std::cos(std::numbers::pi * (p - 0.35) / 0.45);
    return 0;
}

VodavPoseState state(RodarScene scene, double t, std::uint64_t atEaseSeed) {
    VodavPoseState pose;
    switch (scene) {
    case RodarScene::sleep:
        sleepPose(pose, t);
        break;
    case RodarScene::atEase:
        atEasePose(pose, t, atEaseSeed);
        break;
    case RodarScene::work:
        workPose(pose, t);
        break;
    case RodarScene::alert:
        alertPose(pose, t);
        break;
    }
    return pose;
}

VodavZ z(int index, double t, double size) {
    const double period = 3.3 + 0.45 * index;
    const double p = std::max(std::fmod(t - 1.05 * index, period) / period, 0.0);
    const double base = 0.78 - 0.14 * index;
    VodavZ letter;
    letter.opacity = p < 0.72 ? base : base * 0.7 * (1 - p) / 0.28;
    letter.fontSize = std::max(size * (0.16 + 0.12 * p), 6.0);
    letter.offsetX = size * (0.2 + 0.05 * index + 0.022 * std::sin(2 * std::numbers::pi * p));
    letter.offsetY = -size * (0.2 + 0.36 * p);
    return letter;
}

} // namespace vidav::VodavMotion
