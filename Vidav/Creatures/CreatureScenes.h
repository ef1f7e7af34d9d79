// The four scenes of a species creature as display lists: asleep with three floating "z" letters, at ease,
// working at a keyboard, and waiting for the user behind a pulsing halo with a flashing exclamation mark. The
// sleeping, at-ease and waiting motion comes from the creature's motion envelope; the working motion, the
// keyboard, the halo, the mark and the letters are drawn here. Pure functions of the species, the scene, the
// scene time and the view's inputs.
#pragma once

#include "Vidav/Creatures/CreatureMotionEnvelope.h"
#include "Vidav/Creatures/MascotDisplayList.h"
#include "Vidav/Creatures/MascotStatus.h"
#include "Vidav/Creatures/VodavMotion.h"

namespace vidav::CreatureScenes {

/// `working` and `busy` work, `waiting` and `asking` wait; an idle creature is at ease when asked, else it
/// sleeps.
CreatureScene scene(MascotAgentStatus status, bool atEase);
/// The timeline interval of a scene: 0.03 s for working and waiting, 0.12 s for the quiet ones.
double interval(CreatureScene scene);
/// Whether a status is a wait for the user, which starts the halo.
bool isWaiting(MascotAgentStatus status);

/// The palette colour of a run's tone.
const CreatureRGB& toneColour(const CreaturePalette& palette, CreatureTone tone);

/// Where world cell (x, y) lands in a canvas: (originX + cell·x, originY + cell·(y − y0)).
struct CreatureFit {
    double cell = 0;
    double originX = 0;
    double originY = 0;
    double y0 = 0;
    bool operator==(const CreatureFit&) const = default;
};
/// The viewport fitted into a `width` × `height` canvas, centred.
CreatureFit fit(double width, double height, const CreatureViewport& viewport);

/// The working creature's pose at `t`: the typing bounce scaled by the species' room to rise and drop, and
/// its blink, never below 0.1.
CreatureSceneFrame workingFrame(const SpeciesRecord& species, double t);

/// Floating letter `index` (0, 1, 2) of the sleep scene at `t` for a `size`-point view: it rises and grows
/// over its period and fades in its last fifth. Offsets are from the view's centre.
VodavZ floatingZ(int index, double t, double size);

/// The index (0 ... 11) of the lit key at `t`: the top row left to right, then the bottom row, one key every
/// 0.1 s.
int litKey(double t);

/// The waiting scene's mark at cycle progress p: its opacity (flash) and size factor (pop).
double flash(double progress);
double pop(double progress);

/// Everything the creature shows at `t` in `scene`, in a square of `inputs.size` points.
MascotDisplayList paint(const SpeciesRecord& species, CreatureScene scene, double t,
                        const MascotSceneInputs& inputs);

} // namespace vidav::CreatureScenes
