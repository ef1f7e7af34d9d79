// The first-run card in its real window on Xvfb: the agent list's height, the Codex row and its error, the
// usage notes and failure, Codex's trust state as the Agents page words it while Codex comes to trust the
// hooks, Escape pressed with xdotool, and PNGs of the main states.
#include "ViewTestHost.h"

#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Onboarding/OnboardingWindowController.h"
#include "Vidav/Qt/Onboarding/QtOnboardingWindow.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QAccessible>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

OnboardingInventory manyAgents(std::size_t count, bool withCodex) {
    const std::vector<std::string> names = {"Claude Code", "Gemini CLI", "Cursor", "Qoder",
                                            "Kimi",        "Kiro",       "Cline",  "OpenCode"};
    OnboardingInventory inventory;
    for (std::size_t index = 0; index < count; ++index)
        inventory.agents.push_back(
            {index == 0 ? "claude" : "agent" + std::to_string(index), names[index % 8], true, true, true});
    if (withCodex)
        inventory.agents.push_back({"codex", "Codex", true, false, false});
    return inventory;
}

class OnboardingCardViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        // Codex's hooks are never found: every connect fails.
        OnboardingWindowController::Environment environment = switchingCodex(false);
        environment.applyUsageBridge = [](bool) { return UsageBridgeConsent::Failure::unparseable; };
        environment.missingStatusLine = [] { return true; };
        environment.showAgents = [] {};
        window.setEnvironment(std::move(environment));
    }

    /// The window's actions over the test's store and queue: every Codex switch succeeds, and Codex is then
    /// found with its hooks in place or not.
    OnboardingWindowController::Environment switchingCodex(bool hooksFound) {
        OnboardingWindowController::Environment environment;
        environment.defaults = store.get();
        environment.mainQueue = &view.app.queue;
        environment.switchCodex = [](bool) { return true; };
        environment.probeCodex = [hooksFound] {
            return OnboardingAgent{"codex", "Codex", true, true, hooksFound};
        };
        environment.refreshAgentsPage = [](std::function<void()> done) { done(); };
        return environment;
    }

    QQuickWindow* open(const OnboardingInventory& inventory) {
        window.show(inventory);
        view.pumpUntil([&] { return host.window() != nullptr && host.window()->isExposed(); });
        return host.window();
    }
    QQuickItem* item(const char* name) const {
        for (QQuickItem* each : host.window()->contentItem()->findChildren<QQuickItem*>(name))
            return each;
        return nullptr;
    }
    bool shows(const char* name) const {
        QQuickItem* found = item(name);
        return found != nullptr && found->isVisible();
    }
    void shoot(const std::string& name) {
        view.pumpUntil([] { return false; }, std::chrono::milliseconds(150));
        std::filesystem::create_directories(ViewTestHost::screenshotsFolder());
        const auto file = ViewTestHost::screenshotsFolder() / (name + ".png");
        EXPECT_TRUE(host.window()->grabWindow().save(QString::fromStdString(file.string())));
    }

    ViewTestHost view;
    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
    OnboardingWindowController window;
    QtDeskWindowHost host{view.engine, window, view.app.queue, QtOnboardingWindow::contentBuilder(window)};
};

TEST_F(OnboardingCardViewTest, SevenAgentsScrollInSixRowsAndTheFailuresShow) {
    QQuickWindow* shown = open(manyAgents(7, true));
    ASSERT_NE(shown, nullptr);
    QQuickItem* list = item("onboardingAgentList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->height(), 192);
    EXPECT_FALSE(shows("onboardingEmpty"));
    EXPECT_FALSE(shows("agentRow_codex")) << "Codex has its own section";
    EXPECT_TRUE(shows("onboardingCodex"));
    EXPECT_TRUE(shows("statusLineNote"));
    EXPECT_FALSE(shows("usageFailure"));
    // The window follows the card, well below the screen's height.
    QQuickItem* card = host.content();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(shown->height(), int(card->implicitHeight()));
    shoot("onboarding-card-offers");

    const int before = shown->height();
    // Both switches flipped as a person would; each change runs through the window's actions.
    for (const char* name : {"codexSwitch", "usageSwitch"}) {
        QQuickItem* flip = item(name);
        ASSERT_NE(flip, nullptr) << name;
        // The card grows with what the first switch brought: pressed where the second comes to rest.
        ASSERT_TRUE(view.waitUntilStill(flip)) << name;
        const QPointF middle = flip->mapToGlobal(QPointF(flip->width() / 2, flip->height() / 2));
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(qRound(middle.x())),
                                                QString::number(qRound(middle.y())), "click", "1"}),
                  0);
        view.pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    view.app.queue.runPending();
    ASSERT_TRUE(view.pumpUntil([&] { return shows("codexError") && shows("usageFailure"); }));
    EXPECT_FALSE(shows("codexTrustPrompt"));
    EXPECT_TRUE(view.pumpUntil([&] { return shown->height() > before; })) << "the window grows with the card";
    QQuickItem* announcement = item("onboardingAnnouncement");
    ASSERT_NE(announcement, nullptr);
    // What assistive technology reads: the hidden line is an alert carrying the sentence.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(announcement);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name).toStdString(),
              "Could not connect Codex. You can try again in Settings → Agents.");
    shoot("onboarding-card-failures");
}

TEST_F(OnboardingCardViewTest, ACodexWithoutItsDesktopAppShowsTheTrustStateOfTheAgentsPage) {
    // What Codex's files say, read on the trust model's queue: waiting for trust, then trusted.
    std::mutex stateMutex;
    CodexHookTrustState state = CodexHookTrustState::needsTrust(7);
    SerialQueue reads("onboarding-trust-reads");
    CodexHookTrustModel::Environment trustEnvironment;
    trustEnvironment.mainQueue = &view.app.queue;
    trustEnvironment.readQueue = &reads;
    trustEnvironment.codexHome = [] { return std::string("/nowhere/.codex"); };
    trustEnvironment.readDetection = [&](const std::string& home) {
        CodexHookTrustDetection detection;
        detection.codexHome = home;
        std::lock_guard lock(stateMutex);
        detection.state = state;
        return detection;
    };
    const auto trust = std::make_shared<CodexHookTrustModel>(trustEnvironment);
    OnboardingWindowController::Environment environment = switchingCodex(true);
    environment.showAgents = [] {};
    environment.trust = trust;
    window.setEnvironment(std::move(environment));

    QQuickWindow* shown = open(manyAgents(1, true));
    ASSERT_NE(shown, nullptr);
    QQuickItem* flip = item("codexSwitch");
    ASSERT_NE(flip, nullptr);
    ASSERT_TRUE(view.waitUntilStill(flip));
    const QPointF middle = flip->mapToGlobal(QPointF(flip->width() / 2, flip->height() / 2));
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(qRound(middle.x())),
                                            QString::number(qRound(middle.y())), "click", "1"}),
              0);
    const auto says = [&](const char* text) {
        return view.pumpUntil([&] {
            reads.waitUntilIdle();
            return shows("codexConnected") && item("codexConnected")->property("text").toString() == text;
        });
    };
    EXPECT_TRUE(says("Waiting for your permission")) << "not the Connected of a Codex that trusts nothing";
    EXPECT_FALSE(shows("codexTrustPrompt")) << "no desktop app to grant it";
    EXPECT_EQ(trust->stateLineKey(), "codex_trust_state_waiting");
    shoot("onboarding-card-codex-waiting");

    // The user trusts the hooks in Codex; Codex's files change and are read again.
    {
        std::lock_guard lock(stateMutex);
        state = CodexHookTrustState::of(CodexHookTrustState::Kind::trusted);
    }
    trust->refresh();
    EXPECT_TRUE(says("Connected"));
    EXPECT_EQ(trust->stateLineKey(), "codex_trust_state_connected");
    shoot("onboarding-card-codex-trusted");
    window.close();
    // The window lets the trust model go before the queue it reads on.
    window.setEnvironment({});
}

TEST_F(OnboardingCardViewTest, NoAgentsShowTheEmptyTextAndEscapeCloses) {
    QQuickWindow* shown = open(OnboardingInventory{});
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shows("onboardingEmpty"));
    EXPECT_FALSE(shows("onboardingAgentList"));
    EXPECT_FALSE(shows("onboardingCodex"));
    EXPECT_FALSE(shows("onboardingUsage"));
    shoot("onboarding-card-empty");

    bool closed = false;
    window.waitUntilClosed([&] { closed = true; });
    ASSERT_TRUE(view.pumpUntil([&] { return shown->isActive(); }));
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
    EXPECT_TRUE(view.pumpUntil([&] { return closed; }));
    EXPECT_FALSE(window.hasWindow());
}

} // namespace
} // namespace vidav::testing
