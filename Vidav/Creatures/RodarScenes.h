// The Vodav character's four scenes as display lists, in the colours and decorations of a skin: the frame of
// the pose, squashed and moved as the pose says, its cells filled per ink in one figure layer with the skin's
// marks over them, then the eyes and the "!" mark; the keyboard under the working character, the halo behind
// the alarmed one and the floating "z" letters over the sleeping one. Pure functions of the skin, the scene,
// the scene time and the view's inputs.
#pragma once

#include "Vidav/Creatures/MascotDisplayList.h"
#include "Vidav/Creatures/MascotStatus.h"
#include "Vidav/Creatures/RodarSkin.h"
#include "Vidav/Creatures/VodavMotion.h"

namespace vidav::RodarScenes {

/// `working` and `busy` work, `waiting` and `asking` are alarmed; an idle character stands at ease when
/// asked, else it sleeps.
RodarScene scene(MascotAgentStatus status, bool atEase);
/// The timeline interval of a scene: 0.03 s for work and alert, 0.12 s for the quiet ones.
double interval(RodarScene scene);

/// Where the grid of a scene lands in a canvas, and the line the figure squashes about.
struct RodarGrid {
    double cell = 0;
    double originX = 0;
    double originY = 0;
    double lift = 0; ///< grid rows above the canvas
    double base = 0; ///< the scene's base line in grid rows
    bool operator==(const RodarGrid&) const = default;
};
/// Sleep and at ease: 15 × 12 cells lifted by 4; work and alert: 16 × 14 lifted by 3.
RodarGrid grid(RodarScene scene, double width, double height);

/// The colour slot of a painted cell once bands apply.
enum class RodarInk { body, shade, patch, detail, band };
/// The tone's own slot, except in a band row of a skin with a band colour, where all but detail cells band.
RodarInk ink(VodavArt::Tone tone, int row, const RodarSkin& skin, const std::set<int>& bandRows);

/// Everything the character shows at `t` in `scene`, in `skin`, in a square of `inputs.size` points.
MascotDisplayList paint(const RodarSkin& skin, RodarScene scene, double t, const MascotSceneInputs& inputs);

} // namespace vidav::RodarScenes
