// The first-run window's content for its desk window: a new card adapter over the controller's model at
// each new window.
#pragma once

#include "Vidav/Onboarding/OnboardingWindowController.h"
#include "Vidav/Qt/Onboarding/QtDeskWindowHost.h"

namespace vidav::QtOnboardingWindow {

/// Empty content while the controller has no model.
[[nodiscard]] QtDeskWindowHost::ContentBuilder contentBuilder(OnboardingWindowController& controller);

} // namespace vidav::QtOnboardingWindow
