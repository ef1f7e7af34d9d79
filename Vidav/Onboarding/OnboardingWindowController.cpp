#include "Vidav/Onboarding/OnboardingWindowController.h"

#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"
#include "Vidav/SettingsUI/SettingsNavigation.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <functional>
#include <memory>
#include <utility>

namespace vidav {
namespace {

/// The store the launch hands the window; before it does, one that holds nothing and keeps nothing.
SettingsBackend& settingsOf(const OnboardingWindowController::Environment& environment) {
    static InMemorySettingsBackend none;
    return environment.defaults != nullptr ? *environment.defaults : none;
}

} // namespace

OnboardingAgent OnboardingCodexProbe::shipped(const SettingsBackend& defaults) {
    const bool enabled = ConfigInstaller::isEnabled("codex", defaults);
    const bool exists = ConfigInstaller::cliExists("codex", false);
    const bool connected = enabled && exists && ConfigInstaller::isInstalled("codex");
    return {"codex", "Codex", exists, enabled, connected};
}

OnboardingWindowController::Environment
OnboardingWindowController::Environment::onInstallerQueue(SettingsBackend& defaults, MainQueue& mainQueue,
                                                          InstallerQueue& installer,
                                                          std::shared_ptr<CodexHookTrustModel> trust) {
    Environment environment;
    environment.defaults = &defaults;
    environment.mainQueue = &mainQueue;
    environment.background = installer.runner();
    environment.trust = std::move(trust);
    return environment;
}

OnboardingWindowController& OnboardingWindowController::shared() {
    static OnboardingWindowController controller;
    return controller;
}

ThemeColor OnboardingWindowController::backgroundColor() const {
    return VidavTheme::panelTop;
}

OnboardingUsageBridge
OnboardingWindowController::bridgeRow(std::optional<UsageBridgeConsent::Failure> failure) const {
    const bool missing = environment_.missingStatusLine
                             ? environment_.missingStatusLine()
                             : !ConfigInstaller::dirsWithoutStatusLine(ClaudeConfigPaths::allLiveConfigDirs(),
                                                                       VidavHome::current().standardizedPath)
                                    .empty();
    const bool on = settingsOf(environment_).boolean("usageBridgeEnabled").value_or(false);
    return {on, missing, failure};
}

void OnboardingWindowController::show(const OnboardingInventory& inventory) {
    // An open window keeps the card it shows and the model behind it; a new model would leave the card's
    // clicks reaching one the controller no longer returns.
    if (hasWindow() && model_) {
        DeskWindowController::show();
        return;
    }
    const OnboardingUsageBridge row = bridgeRow(std::nullopt);
    auto usageBridge = OnboardingProbe::usageBridgeRow(inventory, row.enabled, row.addsEmptyStatusLine);
    model_ = std::make_shared<OnboardingCardModel>(inventory, actions(), std::move(usageBridge));
    DeskWindowController::show();
}

OnboardingCardModel::Actions OnboardingWindowController::actions() {
    // The actions keep their own copy of the environment, without the trust model, which they read afresh.
    Environment environment = environment_;
    environment.trust = nullptr;
    SettingsBackend& defaults = settingsOf(environment);
    MainQueue* mainQueue = environment.mainQueue;
    // Without a queue of its own the work runs where it is asked, which only a test does.
    const auto background =
        environment.background
            ? environment.background
            : std::function<void(std::function<void()>)>([](std::function<void()> task) { task(); });
    const auto onMain = [mainQueue](std::function<void()> task) {
        if (mainQueue != nullptr)
            mainQueue->post(std::move(task));
        else
            task();
    };
    const std::weak_ptr<OnboardingWindowController*> alive = alive_;

    OnboardingCardModel::Actions actions;
    actions.updateCodex = [environment, &defaults, background,
                           onMain](bool on, std::function<void(OnboardingCodexUpdate)> done) {
        background([environment, &defaults, onMain, on, done = std::move(done)] {
            const bool succeeded = environment.switchCodex
                                       ? environment.switchCodex(on)
                                       : ConfigInstaller::setEnabled("codex", on, defaults);
            const OnboardingAgent agent =
                environment.probeCodex ? environment.probeCodex() : OnboardingCodexProbe::shipped(defaults);
            onMain([environment, &defaults, done, update = OnboardingCodexUpdate{agent, succeeded}] {
                // The agents page must show the new Codex state, not a walk begun before the change.
                const auto finish = [done, update] { done(update); };
                if (environment.refreshAgentsPage) {
                    environment.refreshAgentsPage(finish);
                    return;
                }
                CLIStatusWalk* walk = CLIStatusWalk::shared();
                if (walk == nullptr) {
                    finish();
                    return;
                }
                walk->promise();
                walk->refreshed(
                    true, true, defaults, [&defaults] { return CLIStatusWalk::shippedSources(defaults); },
                    CLIStatusWalk::shippedRead(defaults),
                    [finish](const CLIStatusWalk::StatusMap&) { finish(); });
            });
        });
    };
    actions.showAgents = [environment] {
        if (environment.showAgents) {
            environment.showAgents();
            return;
        }
        SettingsNavigation::shared().setRequestedPage(SettingsPage::agents);
        SettingsWindowController::shared().show();
    };
    actions.close = [alive] {
        if (const auto self = alive.lock())
            (*self)->close();
    };
    // The trust model of the moment: the shutdown takes it away before it goes. A read that never answers
    // (Codex's files on a hung mount) must not hold the card for ever: after the time-out the card is free,
    // and the read's late answer changes nothing.
    actions.settleTrust = [alive, mainQueue](std::function<void()> done) {
        const auto self = alive.lock();
        const std::shared_ptr<CodexHookTrustModel> trust = self ? (*self)->environment_.trust : nullptr;
        if (!trust) {
            done();
            return;
        }
        auto once = std::make_shared<std::function<void()>>(std::move(done));
        const auto settle = [once] {
            if (auto pending = std::exchange(*once, nullptr))
                pending();
        };
        CancelHandle timeOut;
        if (mainQueue != nullptr)
            timeOut = mainQueue->postAfter(trustSettleTimeout, settle);
        trust->refresh([settle, timeOut] {
            timeOut.cancel();
            settle();
        });
    };
    // The rearm callback of this moment, as the launch set it before the window opened.
    actions.applyUsageBridge = [this, alive, environment, &defaults, background, onMain,
                                rearm = rearmUsageWatch](bool on,
                                                         std::function<void(OnboardingUsageBridge)> done) {
        background([this, alive, environment, &defaults, onMain, rearm, on, done = std::move(done)] {
            const std::optional<UsageBridgeConsent::Failure> failure =
                environment.applyUsageBridge ? environment.applyUsageBridge(on)
                                             : UsageBridgeConsent::apply(on, defaults);
            onMain([this, alive, rearm, done, failure] {
                if (rearm)
                    rearm();
                if (alive.expired())
                    return;
                // What was actually stored, whatever was asked.
                done(bridgeRow(failure));
            });
        });
    };
    return actions;
}

} // namespace vidav
