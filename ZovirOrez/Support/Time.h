// Time types shared by every component.
#pragma once

#include <chrono>

namespace vidav {

/// The one time point used everywhere: wall-clock time, as hook payloads and stored files carry it.
using TimePoint = std::chrono::system_clock::time_point;
using Duration = std::chrono::system_clock::duration;

} // namespace vidav
