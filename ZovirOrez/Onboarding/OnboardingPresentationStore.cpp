#include "ZovirOrez/Onboarding/OnboardingPresentationStore.h"

#include "ZovirOrez/Host/SettingsStore.h"

#include <string>

namespace vidav {

bool OnboardingPresentationStore::claimPresentation() {
    const std::string marker(key);
    if (defaults_.boolean(marker).value_or(false))
        return false;
    defaults_.setValue(marker, JSONValue(true));
    return true;
}

} // namespace vidav
