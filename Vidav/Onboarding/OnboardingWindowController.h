// The first-run window: builds the card's model from the probed inventory with the five actions that change
// Codex's connection and the usage bridge for real, and opens the window at the card's height.
#pragma once

#include "Vidav/DeskWindow/DeskWindowController.h"
#include "Vidav/Onboarding/OnboardingCardModel.h"
#include "Vidav/Onboarding/OnboardingProbe.h"
#include "Vidav/Onboarding/OnboardingShowing.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vidav {

class CodexHookTrustModel;
class InstallerQueue;
class MainQueue;
class SettingsBackend;

class OnboardingWindowController final : public DeskWindowController, public OnboardingShowing {
public:
    /// What the actions reach; each member left unset takes the shipped behaviour.
    struct Environment {
        SettingsBackend* defaults = nullptr;
        MainQueue* mainQueue = nullptr;
        /// Where agents' files are edited and probed: off the main thread, after the installer's earlier
        /// work.
        std::function<void(std::function<void()>)> background;
        /// Codex's hook trust; absent, the card shows no trust prompt and the settle returns at once.
        std::shared_ptr<CodexHookTrustModel> trust;
        /// Stores Codex's switch and installs or removes its hooks; true when that reported success. In the
        /// background.
        std::function<bool(bool on)> switchCodex;
        /// Codex as found now. In the background.
        std::function<OnboardingAgent()> probeCodex;
        /// Brings the agents page's hook walk up to date after a Codex change, then calls its argument.
        std::function<void(std::function<void()>)> refreshAgentsPage;
        /// The bridge's consent over every live Claude Code folder. In the background.
        std::function<std::optional<UsageBridgeConsent::Failure>(bool on)> applyUsageBridge;
        /// A live Claude Code folder has no status line of the user's.
        std::function<bool()> missingStatusLine;
        /// Opens the settings window at its agents page.
        std::function<void()> showAgents;
        /// The application runs from a place it should be moved away from.
        bool showsMoveNote = false;

        /// The application's: the window edits agents' files on the installer's queue, after its earlier
        /// work, and reads Codex's hook trust from `trust`; the rest is shipped. Each part outlives the
        /// window's use of it.
        static Environment onInstallerQueue(SettingsBackend& defaults, MainQueue& mainQueue,
                                            InstallerQueue& installer,
                                            std::shared_ptr<CodexHookTrustModel> trust);
    };

    /// Created on first use; the launch gives it its environment.
    static OnboardingWindowController& shared();
    OnboardingWindowController() = default;
    explicit OnboardingWindowController(Environment environment) : environment_(std::move(environment)) {}

    void setEnvironment(Environment environment) { environment_ = std::move(environment); }
    const Environment& environment() const { return environment_; }

    DeskSize contentSize() const override { return {580, 420}; }
    DeskAppearance windowAppearance() const override { return DeskAppearance::dark; }
    ThemeColor backgroundColor() const override;
    std::string windowTitleKey() const override { return "onboarding_title"; }

    /// How long a connect waits for Codex's trust read before the card is usable again.
    static constexpr std::chrono::seconds trustSettleTimeout{20};

    /// Builds a new model for `inventory` and opens the window; an open window only comes forward, keeping
    /// its model and `inventory` unread.
    void show(const OnboardingInventory& inventory) override;

    /// The model of the last `show`, kept after the window closes so a change still running lands.
    const std::shared_ptr<OnboardingCardModel>& model() const { return model_; }

    /// Runs after each usage-bridge change on the main thread; the launch restarts the discovery watch here.
    std::function<void()> rearmUsageWatch = [] {};

private:
    OnboardingCardModel::Actions actions();
    OnboardingUsageBridge bridgeRow(std::optional<UsageBridgeConsent::Failure> failure) const;

    Environment environment_;
    std::shared_ptr<OnboardingCardModel> model_;
    std::shared_ptr<OnboardingWindowController*> alive_ = std::make_shared<OnboardingWindowController*>(this);
};

namespace OnboardingCodexProbe {
/// Codex's switch, presence and hooks as the installer reads them now; the hooks only when on and present.
[[nodiscard]] OnboardingAgent shipped(const SettingsBackend& defaults);
} // namespace OnboardingCodexProbe

} // namespace vidav
