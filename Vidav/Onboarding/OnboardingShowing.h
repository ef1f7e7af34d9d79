// The first-run window as the launch opens it, over the agents the probe found.
#pragma once

#include "ZovirOrez/Onboarding/OnboardingInventory.h"

namespace vidav {

class OnboardingShowing {
public:
    virtual ~OnboardingShowing() = default;
    virtual void show(const OnboardingInventory& inventory) = 0;
};

} // namespace vidav
