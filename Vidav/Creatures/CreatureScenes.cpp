#include "Vidav/Creatures/CreatureScenes.h"

#include "Vidav/Creatures/CreatureSceneMath.h"
#include "Vidav/Creatures/MascotMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vidav::CreatureScenes {
namespace {

constexpr CreatureRGB creatureBlack{0, 0, 0};
constexpr CreatureRGB creatureWhite{1, 1, 1};
constexpr double waitingCycle = 3.5;

constexpr std::array<CreatureSceneMath::Keyframe, 6> flashKeys{
    {{0, 0}, {0.03, 1}, {0.1, 1}, {0.55, 1}, {0.62, 0}, {1, 0}}};
constexpr std::array<CreatureSceneMath::Keyframe, 5> popKeys{
    {{0, 0.3}, {0.03, 1.3}, {0.1, 1}, {0.55, 1}, {0.62, 0}}};

/// A rectangle in world cells, in points.
CreatureRect worldRect(const CreatureFit& fit, double x, double y, double width, double height) {
    return {fit.originX + fit.cell * x, fit.originY + fit.cell * (y - fit.y0), fit.cell * width,
            fit.cell * height};
}

struct CreaturePose {
    const std::vector<CreatureRun>& runs;
    const CreatureFace& face;
};

/// The runs, then the left and the right eye, squashed about the grid's centre line and the foot row and
/// moved by the frame; `shiftX` cells move the whole figure sideways.
void paintPose(MascotDisplayList& list, const CreatureFit& fit, const SpeciesRecord& species,
               const CreaturePose& pose, const CreatureSceneFrame& frame, const CreatureRGB& eyeColour,
               double shiftX = 0) {
    const double s = fit.cell;
    const double foot = species.footWorldY;
    for (const CreatureRun& run : pose.runs) {
        const double col = static_cast<double>(run.col);
        const double row = static_cast<double>(run.row);
        list.rect({fit.originX + s * (frame.squashX * (col - 7.5) + 7.5 + shiftX),
                   fit.originY + s * (frame.dy + foot + frame.squashY * (row + 2 - foot) - fit.y0),
                   s * frame.squashX * static_cast<double>(run.width), s * frame.squashY},
                  toneColour(species.palette, run.tone));
    }
    for (const CreatureRect& eye : {pose.face.leftEye, pose.face.rightEye}) {
        const double full = frame.squashY * eye.height;
        const double open = frame.blinkPhase * frame.eyeScale * full;
        list.rect({fit.originX + s * (frame.faceDX + frame.squashX * (eye.x - 7.5) + 7.5 + shiftX),
                   fit.originY + s * (frame.dy + foot + frame.squashY * (eye.y + 2 - foot) +
                                      (full - open) / 2 - fit.y0),
                   s * frame.squashX * eye.width, s * std::max(open, 0.3)},
                  eyeColour);
    }
}

void paintRest(MascotDisplayList& list, const SpeciesRecord& species, const CreatureSceneFrame& frame,
               double size) {
    const CreatureFit placed = fit(size, size, CreatureMotionEnvelope::restViewport(species));
    list.rect(worldRect(placed, 3.5, species.footWorldY, 8, 1), creatureBlack, 0.2);
    paintPose(list, placed, species, {species.idleArt, species.idleFace}, frame, species.palette.eye);
}

void paintWorking(MascotDisplayList& list, const SpeciesRecord& species, double t, double size) {
    const CreatureFit placed = fit(size, size, CreatureMotionEnvelope::largeViewport);
    list.rect(worldRect(placed, 3.5, species.footWorldY, 8, 1), creatureBlack, 0.35);
    list.rect(worldRect(placed, 0, 13, 16, 5), species.palette.kbBase);
    for (const double row : {13.55, 14.75})
        for (int column = 0; column < 6; ++column)
            list.rect(worldRect(placed, 0.85 + 2.5 * column, row, 1.8, 0.7), species.palette.kbKey);
    const int key = litKey(t);
    list.rect(worldRect(placed, 0.85 + 2.5 * (key % 6), 13.55 + 1.2 * (key / 6), 1.8, 0.7), creatureWhite,
              0.9);
    paintPose(list, placed, species, {species.workingArt, species.workingFace}, workingFrame(species, t),
              species.palette.eye);
}

void paintWaiting(MascotDisplayList& list, const SpeciesRecord& species, double t,
                  const MascotSceneInputs& inputs) {
    MascotHalo::add(list, inputs.size, species.palette.alert,
                    MascotHalo::opacity(t, inputs.speed, inputs.askStart));
    const double progress = std::fmod(t, waitingCycle) / waitingCycle;
    const double bright = flash(progress);
    const double grown = pop(progress);
    const CreatureSceneFrame frame = CreatureMotionEnvelope::waitingFrame(species, t);
    const CreatureRGB& eyeColour = bright > 0.4 ? species.palette.alert : species.palette.eye;
    const CreatureFit placed = fit(inputs.size, inputs.size, CreatureMotionEnvelope::largeViewport);
    // The shadow narrows and fades as the creature rises.
    const double lifted = frame.dy < 0 ? 0.04 * std::abs(frame.dy) : 0;
    const double shadowWidth = 8 * (1 - lifted);
    list.rect(worldRect(placed, 7.5 - shadowWidth / 2, species.footWorldY, shadowWidth, 1), creatureBlack,
              std::max(0.4 - lifted, 0.08));
    paintPose(list, placed, species, {species.waitingArt, species.waitingFace}, frame, eyeColour,
              frame.shakeX);
    if (bright > 0.01) {
        const double top = species.bangAnchor.y + 0.15 * frame.dy;
        list.rect(worldRect(placed, species.bangAnchor.x, top, 2 * grown, 3.5 * grown), species.palette.alert,
                  bright);
        list.rect(worldRect(placed, species.bangAnchor.x, top + 4 * grown, 2 * grown, 1.5 * grown),
                  species.palette.alert, bright);
    }
}

void paintLetters(MascotDisplayList& list, double t, const MascotSceneInputs& inputs) {
    for (int index = 0; index < 3; ++index) {
        const VodavZ letter = floatingZ(index, t, inputs.size);
        list.letter({inputs.size / 2 + letter.offsetX, inputs.size / 2 + letter.offsetY}, letter.fontSize,
                    creatureWhite, letter.opacity, inputs.sleepLetter);
    }
}

} // namespace

const CreatureRGB& toneColour(const CreaturePalette& palette, CreatureTone tone) {
    switch (tone) {
    case CreatureTone::body:
        return palette.body;
    case CreatureTone::shade:
        return palette.shade;
    case CreatureTone::accent:
        return palette.accent;
    case CreatureTone::alertInk:
        return palette.alert;
    }
    return palette.body;
}

CreatureScene scene(MascotAgentStatus status, bool atEase) {
    switch (status) {
    case MascotAgentStatus::working:
    case MascotAgentStatus::busy:
        return CreatureScene::working;
    case MascotAgentStatus::waiting:
    case MascotAgentStatus::asking:
        return CreatureScene::waiting;
    case MascotAgentStatus::idle:
        break;
    }
    return atEase ? CreatureScene::atEase : CreatureScene::sleep;
}

double interval(CreatureScene scene) {
    return scene == CreatureScene::working || scene == CreatureScene::waiting ? 0.03 : 0.12;
}

bool isWaiting(MascotAgentStatus status) {
    return status == MascotAgentStatus::waiting || status == MascotAgentStatus::asking;
}

CreatureFit fit(double width, double height, const CreatureViewport& viewport) {
    const double cell = std::min(width / viewport.w, height / viewport.h);
    return {cell, (width - viewport.w * cell) / 2, (height - viewport.h * cell) / 2, viewport.y0};
}

CreatureSceneFrame workingFrame(const SpeciesRecord& species, double t) {
    const CreatureMotionLimits room = CreatureMotionEnvelope::limits(CreatureScene::working, species);
    const double bounce = CreatureSceneMath::workBounce(t, species.rhythm);
    CreatureSceneFrame frame;
    frame.dy = bounce < 0 ? bounce * room.lift : bounce * room.drop;
    frame.blinkPhase = std::max(MascotMotion::blink(t, species.rhythm.blinkSeed), 0.1);
    return frame;
}

VodavZ floatingZ(int index, double t, double size) {
    const double i = index;
    const double period = 2.8 + 0.3 * i;
    const double p = std::max(std::fmod(t - 0.9 * i, period) / period, 0.0);
    VodavZ letter;
    letter.fontSize = std::max((0.18 + 0.1 * p) * size, 6.0);
    letter.opacity = (0.7 - 0.1 * i) * (p < 0.8 ? 1 : (1 - p) * 3.5);
    letter.offsetX = (0.08 + 0.06 * i + 0.03 * std::sin(2 * std::numbers::pi * p)) * size;
    letter.offsetY = -(0.15 + 0.38 * p) * size;
    return letter;
}

int litKey(double t) {
    const double steps = std::trunc(finiteSceneTime(t) / 0.1);
    // Far beyond any clock time the step count leaves the integers: the first key then.
    if (!(std::abs(steps) < 9e15))
        return 0;
    const int key = static_cast<int>(std::fmod(steps, 12.0));
    return key < 0 ? key + 12 : key;
}

double flash(double progress) {
    return CreatureSceneMath::lerp(flashKeys, progress);
}

double pop(double progress) {
    return CreatureSceneMath::lerp(popKeys, progress);
}

MascotDisplayList paint(const SpeciesRecord& species, CreatureScene scene, double t,
                        const MascotSceneInputs& inputs) {
    t = finiteSceneTime(t);
    MascotDisplayList list;
    switch (scene) {
    case CreatureScene::sleep:
        paintRest(list, species, CreatureMotionEnvelope::sleepFrame(species, t), inputs.size);
        paintLetters(list, t, inputs);
        break;
    case CreatureScene::atEase:
        paintRest(list, species, CreatureMotionEnvelope::atEaseFrame(species, t, inputs.atEaseSeed),
                  inputs.size);
        break;
    case CreatureScene::working:
        paintWorking(list, species, t, inputs.size);
        break;
    case CreatureScene::waiting:
        paintWaiting(list, species, t, inputs);
        break;
    }
    return list;
}

} // namespace vidav::CreatureScenes
