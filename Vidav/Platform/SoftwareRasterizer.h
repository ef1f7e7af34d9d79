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
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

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

} // namespace vidav::SoftwareRasterizer
