// The windows' scene graph on a machine where only a software rasteriser could draw their frames: Qt
// Quick's software one, which repaints what changed (the reasons are in Vidav/Platform/SoftwareRasterizer.h),
// with no OpenGL loaded at all.
#pragma once

namespace vidav::SoftwareSceneGraph {

/// Picks the scene graph; call it while the process has a single thread, before the application object.
/// Answers whether the software one draws.
[[nodiscard]] bool chooseBeforeApplication();

/// Call it right after the application object exists, with the answer of the choice: it settles the
/// platform's OpenGL integration while the choice is still in the environment, gives the programs the
/// application starts the user's environment back, and keeps the two lines that say OpenGL is missing,
/// which it is on purpose, off the console.
void settleAfterApplication(bool software);

} // namespace vidav::SoftwareSceneGraph
