#include "Vidav/Shell/LaunchPresentation.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {
namespace {

/// The launch's presentations over a manual queue, the probe's worker run by hand.
class LaunchPresentationTest : public ::testing::Test {
protected:
    /// The windows, writing down what they show; the notes are read and the windows closed at once.
    struct RecordingWindows final : OnboardingShowing, WhatsNewShowing, ClosingWindow {
        explicit RecordingWindows(std::vector<std::string>& shown) : shown(shown) {}
        std::vector<std::string>& shown;

        void show(const OnboardingInventory& inventory) override {
            shown.push_back("onboarding " + std::to_string(inventory.agents.size()));
        }
        void loadReleaseNotes(std::function<void()> done) override { done(); }
        void show(const WhatsNewEntry& entry) override { shown.push_back("whats new " + entry.version); }
        void whenClosed(std::function<void()> waiter) override {
            shown.push_back("windows closed");
            waiter();
        }
    };

    LaunchPresentation& make(std::string version) {
        LaunchPresentation::Setup setup;
        setup.defaults = &defaults;
        setup.mainQueue = &queue;
        setup.runningVersion = std::move(version);
        setup.background = [this](std::function<void()> task) { worker.push_back(std::move(task)); };
        setup.probe = [this] {
            ++probes;
            return OnboardingInventory{{{"claude", "Claude Code", true, true, true}}};
        };
        setup.onboarding = &windows;
        setup.whatsNew = &windows;
        setup.waitFor = {&windows};
        presentation.emplace(std::move(setup));
        return *presentation;
    }
    /// One launch: prepare, the hook installation's end, the probe on its worker, the main queue.
    void launch(std::string version) {
        LaunchPresentation& launched = make(std::move(version));
        LaunchPresentations& steps = launched;
        const bool prepared = steps.prepareWhatsNew();
        const std::size_t before = shown.size();
        steps.presentAfterHookInstall(prepared);
        EXPECT_EQ(shown.size(), before) << "nothing shows before the probe returned";
        for (auto& task : std::exchange(worker, {}))
            task();
        queue.runPending();
    }

    InMemorySettingsBackend defaults;
    ManualMainQueue queue;
    std::vector<std::function<void()>> worker;
    std::optional<LaunchPresentation> presentation;
    std::vector<std::string> shown;
    RecordingWindows windows{shown};
    int probes = 0;
};

TEST_F(LaunchPresentationTest, AFreshInstallationShowsTheFirstRunWindowOnceAndNoWhatsNew) {
    launch("1.3.1");
    EXPECT_EQ(shown, (std::vector<std::string>{"onboarding 1"}));
    EXPECT_EQ(defaults.boolean("onboarding_v11_seen"), true);
    EXPECT_EQ(defaults.string("whats_new_settled_version"), "1.3.1");
    shown.clear();
    launch("1.3.1");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(probes, 2);
}

TEST_F(LaunchPresentationTest, AnUpgradeShowsWhatsNewOnceAfterTheOtherWindowsClosed) {
    defaults.setValue("onboarding_v11_seen", JSONValue(true));
    defaults.setValue("whats_new_settled_version", JSONValue("1.3"));
    launch("1.3.2");
    EXPECT_EQ(shown, (std::vector<std::string>{"windows closed", "whats new 1.3.1"}));
    EXPECT_EQ(defaults.string("whats_new_settled_version"), "1.3.2");
    shown.clear();
    launch("1.3.2");
    EXPECT_TRUE(shown.empty());
}

TEST_F(LaunchPresentationTest, AnUnseenDisclosureComesBackEveryLaunchUntilSeen) {
    defaults.setValue("onboarding_v11_seen", JSONValue(true));
    defaults.setValue("whats_new_settled_version", JSONValue("1.3.1"));
    defaults.setValue("usageDisclosureRequired", JSONValue(true));
    launch("1.3.1");
    launch("1.3.1");
    EXPECT_EQ(shown, (std::vector<std::string>{"windows closed", "whats new 1.3.1", "windows closed",
                                               "whats new 1.3.1"}));
    EXPECT_FALSE(defaults.storedValue("whats_new_disclosure_reshow"));
    shown.clear();
    defaults.setValue("usageDisclosureSeen", JSONValue(true));
    launch("1.3.1");
    EXPECT_TRUE(shown.empty());
}

TEST_F(LaunchPresentationTest, APresentationGoneBeforeTheProbeReturnedShowsNothing) {
    LaunchPresentation& launched = make("1.3.1");
    launched.presentAfterHookInstall(launched.prepareWhatsNew());
    presentation.reset();
    for (auto& task : std::exchange(worker, {}))
        task();
    queue.runPending();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(defaults.storedValue("onboarding_v11_seen"));
}

// The first-run window waits for the panel's first frame, the probe's answer in hand, and is claimed only
// then; a presentation gone before the panel drew shows nothing.
TEST_F(LaunchPresentationTest, TheFirstRunWindowWaitsForThePanelsFirstFrame) {
    for (const bool goneFirst : {false, true}) {
        SCOPED_TRACE(goneFirst ? "gone before the frame" : "there at the frame");
        shown.clear();
        defaults.removeValue("onboarding_v11_seen");
        std::vector<std::function<void()>> afterFirstFrame;
        LaunchPresentation::Setup setup;
        setup.defaults = &defaults;
        setup.mainQueue = &queue;
        setup.runningVersion = "1.3.1";
        setup.background = [this](std::function<void()> task) { worker.push_back(std::move(task)); };
        setup.probe = [] { return OnboardingInventory{}; };
        setup.afterPanelShown = [&](std::function<void()> task) {
            afterFirstFrame.push_back(std::move(task));
        };
        setup.onboarding = &windows;
        setup.whatsNew = &windows;
        setup.waitFor = {&windows};
        presentation.emplace(std::move(setup));
        presentation->presentAfterHookInstall(presentation->prepareWhatsNew());
        for (auto& task : std::exchange(worker, {}))
            task();
        queue.runPending();
        EXPECT_TRUE(shown.empty());
        EXPECT_FALSE(defaults.storedValue("onboarding_v11_seen")) << "claimed before the window can show";
        ASSERT_EQ(afterFirstFrame.size(), 1u);
        if (goneFirst)
            presentation.reset();
        afterFirstFrame.front()();
        queue.runPending();
        EXPECT_EQ(shown, goneFirst ? std::vector<std::string>{} : std::vector<std::string>{"onboarding 0"});
        EXPECT_EQ(defaults.boolean("onboarding_v11_seen"),
                  goneFirst ? std::nullopt : std::optional<bool>(true));
    }
}

} // namespace
} // namespace vidav
