// A task that runs again and again on the main queue at a fixed interval, for as long as its owner lives.
#pragma once

#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>

namespace vidav {

/// Runs `tick` every `interval` on `queue`, the first time one interval from now, until the returned handle
/// is cancelled or `alive` is gone or false. Each run posts the next one after `tick` returns, so a slow tick
/// delays the ones after it instead of piling them up. Main thread.
CancelHandle scheduleRepeating(MainQueue& queue, Duration interval, std::weak_ptr<bool> alive,
                               std::function<void()> tick);

} // namespace vidav
