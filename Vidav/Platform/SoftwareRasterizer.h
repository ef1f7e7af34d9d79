// How Mesa's software rasteriser (llvmpipe) draws the application's windows on a desktop without a GPU
// driver: a virtual machine, a remote or headless session, Xvfb. It splits every frame into tiles for a pool
// of threads, one per processor, and wakes the whole pool at each frame. The panel's frames are small and
// come often (a mascot's step, a caret's blink), so waking the pool costs more than the drawing: on 15
// processors the pool made a working mascot's frames cost 13 % of a core, against 7 % drawn on the render
// thread alone, and the idle mascot's 4.7 % against 1.6 %. So the rasteriser draws on the thread that
// renders, unless the environment already says how many threads it should use. Mesa reads the setting when
// the first window's context is made; on a machine whose GPU driver draws, nothing reads it. Programs the
// application starts inherit it with the rest of its environment: one that draws with llvmpipe rasterises
// on its own render thread too.
//
// Even on one thread, llvmpipe redraws the whole window at every frame, as a GPU would: an empty 620 × 380
// Qt Quick window whose one square turns eight times a second costs 11-16 % of a core, and the panel's idle
// mascots alone ask for that many frames. Qt Quick's software scene graph repaints only the rectangles that
// changed, which costs what it draws (the same window: 0 %). So where every frame would be drawn in
// software anyway, the windows use it, and draw the few effects it has no shaders for in a plainer way.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <functional>
#include <optional>
#include <string>

namespace vidav::SoftwareRasterizer {

/// The variable Mesa's llvmpipe reads its thread count from.
inline constexpr const char* threadCountVariable = "LP_NUM_THREADS";

/// The thread count to set in `environment`: "0" (no pool: the render thread rasterises), or absent when
/// the environment names one already.
[[nodiscard]] std::optional<std::string> threadCount(const EnvironmentVariables& environment);

/// Sets the thread count where one is due. Call it while the process has a single thread: it changes the
/// environment.
void exportBeforeThreads();

/// Whether the windows should use Qt Quick's software scene graph: when nothing but a software rasteriser
/// can draw their frames, that is when `hasGpuDevice` finds no device a GPU driver draws on, or the
/// environment asks Mesa for a software driver. An environment that names Qt Quick's backend or graphics
/// interface chose for this machine, and the answer is no.
[[nodiscard]] bool prefersSoftwareSceneGraph(const EnvironmentVariables& environment,
                                             const std::function<bool()>& hasGpuDevice);

/// A render node of the kernel's DRM (/dev/dri/renderD*) or NVIDIA's own driver's device.
[[nodiscard]] bool machineHasGpuDevice();

/// The X platform's variable naming its OpenGL integration; "none" loads no OpenGL at all.
inline constexpr const char* xcbOpenGLVariable = "QT_XCB_GL_INTEGRATION";

/// The X platform's variable that keeps it off the X shared-memory extension when set.
inline constexpr const char* xcbNoSharedMemoryVariable = "QT_XCB_NO_MITSHM";

/// Decides the scene graph for this process's environment and machine. With the software one, the X
/// platform is told to load no OpenGL either (Mesa's driver and its compiler hold about 50 MB at rest),
/// unless the environment chose an integration, and to send the frames over its socket rather than through
/// shared memory, unless the environment says: the software scene graph's frames are a few small
/// rectangles, and through shared memory each waits for the server to have read the one before (a round
/// trip per frame). With the list open over sleeping mascots that is 0.91 % of a core against 0.76 %. What
/// the choice put into the environment stays there, and the programs the application starts (a terminal,
/// an agent, the opener of a link) go without it. Call it while the process has a single thread; the answer
/// is whether the windows should use the software scene graph.
[[nodiscard]] bool chooseSceneGraphBeforeThreads();

} // namespace vidav::SoftwareRasterizer
