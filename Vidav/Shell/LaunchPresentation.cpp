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
            if (alive.expired())
                return;
            auto present = [this, alive, whatsNewPrepared, inventory] {
                if (!alive.expired())
                    presentWithInventory(inventory, whatsNewPrepared);
            };
            if (setup_.afterPanelShown)
                setup_.afterPanelShown(std::move(present));
            else
                present();
        });
    });
}

void LaunchPresentation::presentWithInventory(const OnboardingInventory& inventory, bool whatsNewPrepared) {
    // An empty inventory still opens the window, with its empty-list text.
    if (!OnboardingPresentationStore(*setup_.defaults).claimPresentation())
        Logger("Onboarding").info("First run already presented");
    else if (setup_.onboarding) {
        Logger("Onboarding").info("First run: " + std::to_string(inventory.agents.size()) + " agents found");
        setup_.onboarding->show(inventory);
    }
    if (!whatsNewPrepared || !prepared_)
        return;
    if (!setup_.whatsNew)
        return presentWhatsNewAfter(0);
    setup_.whatsNew->loadReleaseNotes([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired())
            presentWhatsNewAfter(0);
    });
}

void LaunchPresentation::presentWhatsNewAfter(std::size_t window) {
    if (window == setup_.waitFor.size())
        return presentWhatsNew();
    setup_.waitFor[window]->whenClosed([this, alive = std::weak_ptr<bool>(alive_), window] {
        if (!alive.expired())
            presentWhatsNewAfter(window + 1);
    });
}

void LaunchPresentation::presentWhatsNew() {
    if (WhatsNewLaunch::claimForShowing(*setup_.defaults, setup_.runningVersion) && setup_.whatsNew)
        setup_.whatsNew->show(*prepared_);
}

} // namespace vidav
