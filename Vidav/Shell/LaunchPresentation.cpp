#include "Vidav/Shell/LaunchPresentation.h"

#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "ZovirOrez/Onboarding/OnboardingPresentationStore.h"
#include "ZovirOrez/Support/Log.h"

namespace vidav {

LaunchPresentation::LaunchPresentation(Setup setup) : setup_(std::move(setup)) {}

LaunchPresentation::~LaunchPresentation() {
    alive_.reset();
}

bool LaunchPresentation::prepareWhatsNew() {
    prepared_ = WhatsNewLaunch::prepare(*setup_.defaults, setup_.runningVersion, *setup_.catalog, false);
    return prepared_.has_value();
}

void LaunchPresentation::presentAfterHookInstall(bool whatsNewPrepared) {
    setup_.background([this, alive = std::weak_ptr<bool>(alive_), whatsNewPrepared, probe = setup_.probe,
                       queue = setup_.mainQueue] {
        OnboardingInventory inventory = probe ? probe() : OnboardingInventory{};
        queue->post([this, alive, whatsNewPrepared, inventory = std::move(inventory)] {
            if (!alive.expired())
                presentWithInventory(inventory, whatsNewPrepared);
        });
    });
}

void LaunchPresentation::presentWithInventory(const OnboardingInventory& inventory, bool whatsNewPrepared) {
    // An empty inventory still opens the window, with its empty-list text.
    if (!OnboardingPresentationStore(*setup_.defaults).claimPresentation())
        Logger("Onboarding").info("First run already presented");
    else if (setup_.showOnboarding)
        setup_.showOnboarding(inventory);
    if (!whatsNewPrepared || !prepared_)
        return;
    setup_.afterWindowsClose([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired())
            presentWhatsNew();
    });
}

void LaunchPresentation::presentWhatsNew() {
    if (WhatsNewLaunch::claimForShowing(*setup_.defaults, setup_.runningVersion) && setup_.showWhatsNew)
        setup_.showWhatsNew(*prepared_);
}

} // namespace vidav
