// The launch's two presentations: the first-run window once per settings store, after the hooks are in and
// the agents have been probed, and then this release's what's new when the launch prepared one.
#pragma once

#include "Vidav/DeskWindow/ClosingWindow.h"
#include "Vidav/Onboarding/OnboardingShowing.h"
#include "Vidav/Shell/ShellPorts.h"
#include "Vidav/WhatsNew/WhatsNewCatalog.h"
#include "Vidav/WhatsNew/WhatsNewShowing.h"
#include "ZovirOrez/Onboarding/OnboardingInventory.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class SettingsBackend;

/// On the main thread.
class LaunchPresentation final : public LaunchPresentations {
public:
    struct Setup {
        SettingsBackend* defaults = nullptr;
        MainQueue* mainQueue = nullptr;
        std::string runningVersion;
        const WhatsNewCatalog* catalog = &WhatsNewCatalog::shipped();
        /// Runs the probe off the main thread.
        std::function<void(std::function<void()>)> background;
        std::function<OnboardingInventory()> probe;
        /// Runs its task once the panel's first frame is on the screen: the first-run window, built and drawn
        /// on the main thread too, opens after it, so a first launch shows the panel as soon as any other.
        /// None: at once.
        std::function<void(std::function<void()>)> afterPanelShown;
        OnboardingShowing* onboarding = nullptr;
        /// Shown once this build's notes are read and every window of `waitFor` has closed, in that order, so
        /// what's new never shows together with the first-run or settings window.
        WhatsNewShowing* whatsNew = nullptr;
        std::vector<ClosingWindow*> waitFor;
    };

    explicit LaunchPresentation(Setup setup);
    ~LaunchPresentation() override;
    LaunchPresentation(const LaunchPresentation&) = delete;
    LaunchPresentation& operator=(const LaunchPresentation&) = delete;

    /// Decides this launch's what's-new entry; true when there is one to show later.
    bool prepareWhatsNew() override;
    /// Probes the agents, claims the first-run window and shows it the first time, then what's new.
    void presentAfterHookInstall(bool whatsNewPrepared) override;

private:
    void presentWithInventory(const OnboardingInventory& inventory, bool whatsNewPrepared);
    void presentWhatsNewAfter(std::size_t window);
    void presentWhatsNew();

    Setup setup_;
    std::optional<WhatsNewEntry> prepared_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
