// The launch's two presentations: the first-run window once per settings store, after the hooks are in and
// the agents have been probed, and then this release's what's new when the launch prepared one.
#pragma once

#include "Vidav/Shell/ShellPorts.h"
#include "Vidav/WhatsNew/WhatsNewCatalog.h"
#include "ZovirOrez/Onboarding/OnboardingInventory.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
        std::function<void(const OnboardingInventory&)> showOnboarding;
        std::function<void(const WhatsNewEntry&)> showWhatsNew;
        /// Runs its argument once the first-run and settings windows are closed (at once when none is open),
        /// so the two windows never show together.
        std::function<void(std::function<void()>)> afterWindowsClose = [](std::function<void()> then) {
            then();
        };
    };

    explicit LaunchPresentation(Setup setup);
    ~LaunchPresentation() override;
    LaunchPresentation(const LaunchPresentation&) = delete;
    LaunchPresentation& operator=(const LaunchPresentation&) = delete;

    /// Decides this launch's what's-new entry; true when there is one to show later.
    bool prepareWhatsNew() override;
    /// Probes the agents, claims the first-run window and shows it the first time, then what's new.
    void presentAfterHookInstall(bool whatsNewPrepared) override;
    const std::optional<WhatsNewEntry>& preparedEntry() const { return prepared_; }

private:
    void presentWithInventory(const OnboardingInventory& inventory, bool whatsNewPrepared);
    void presentWhatsNew();

    Setup setup_;
    std::optional<WhatsNewEntry> prepared_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
