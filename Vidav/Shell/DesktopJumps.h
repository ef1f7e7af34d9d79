// The application's jump presenter over this desktop: the route choice with the real routes, the X window
// list for the frontmost application, the main queue for late failures and the retry.
#pragma once

#include "Vidav/AppState/JumpPresenter.h"

#include <memory>

namespace vidav {

class MainQueue;

/// A presenter that jumps nowhere when the display cannot be reached.
std::shared_ptr<JumpPresenter> makeDesktopJumpPresenter(MainQueue& queue);

} // namespace vidav
