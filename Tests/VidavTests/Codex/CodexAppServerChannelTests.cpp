// The app-server watcher on its own, over a small card store, a fake presence of the desktop app and no
// executable to run: how it follows the "codex" switch, on which turn, and what it takes down when the
// switch goes off with no connection ever made.
#include "Vidav/Codex/CodexAppServerChannel.h"

#include "ScriptedStateChores.h"
#include "SmallCardStore.h"
#include "TestClock.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

struct CountingPresence : CodexAppPresence {
    int observing = 0;
    std::function<void()> terminated;
    void observe(std::function<void()>, std::function<void()> onTerminate) override {
        ++observing;
        terminated = std::move(onTerminate);
    }
    void stopObserving() override {
        --observing;
        terminated = nullptr;
    }
};

/// The fixture stands for the desktop app's threads: it counts the inventory drops.
struct LoneWatcher : AppServerTraffic {
    ManualMainQueue mainQueue;
    InMemorySettingsBackend settings;
    std::shared_ptr<CountingPresence> presence = std::make_shared<CountingPresence>();
    std::shared_ptr<CodexAppServerHost> host = std::make_shared<CodexAppServerHost>();
    test::SmallCardStore store;
    int clientsAsked = 0;
    int inventoryDrops = 0;
    ScriptedStateChores chores;
    std::unique_ptr<CodexAppServerChannel> channel;

    LoneWatcher() {
        host->presence = presence;
        host->makeClient = [this](const std::filesystem::path&) {
            ++clientsAsked;
            return std::shared_ptr<CodexAppServerClient>();
        };
        CodexAppServerChannel::Links links;
        links.mainQueue = &mainQueue;
        links.settings = &settings;
        links.alive = std::make_shared<bool>(true);
        links.host = host;
        links.traffic = this;
        links.chores = &chores;
        channel = std::make_unique<CodexAppServerChannel>(store, std::move(links));
    }

    void receive(const CodexJSONRPCMessage&) override {}
    void runInventoryPoll() override {}
    void dropInventoryPoll() override { ++inventoryDrops; }

    SessionSnapshot& addCodexCard(const std::string& key) {
        SessionSnapshot card(std::nullopt, VidavClock::system());
        card.source = "codex";
        return store.sessions.insert_or_assign(key, std::move(card)).first->second;
    }
};

TEST(CodexAppServerChannel, TheSwitchGoingOffWithdrawsTheLeftAppCardsOnTheNextTurnThoughNoClientEverRan) {
    LoneWatcher lone;
    lone.settings.setValue("cli_enabled_codex", true);
    lone.channel->start();
    EXPECT_EQ(lone.presence->observing, 1);
    EXPECT_TRUE(lone.host->trust->armed);
    EXPECT_EQ(lone.clientsAsked, 0) << "the desktop app does not run";
    lone.addCodexCard("codexapp:restored");
    lone.addCodexCard("codexapp:local").codexTerminalHook = true;
    lone.addCodexCard("terminal-card");

    // The write may come from any thread: nothing changes until the main queue's next turn.
    lone.settings.setValue("cli_enabled_codex", false);
    EXPECT_TRUE(lone.store.removals.empty());
    EXPECT_EQ(lone.presence->observing, 1);
    lone.mainQueue.runPending();

    ASSERT_EQ(lone.store.removals.size(), 1u);
    EXPECT_EQ(lone.store.removals[0].key, "codexapp:restored");
    EXPECT_EQ(lone.store.removals[0].reason, StatusRemovalReason::cardWithdrawn);
    EXPECT_EQ(lone.presence->observing, 0);
    EXPECT_FALSE(lone.channel->observersArmed());
    EXPECT_FALSE(lone.host->trust->armed);
    EXPECT_GE(lone.inventoryDrops, 1) << "replies still out from the inventory change nothing";

    // Switched on again, it follows the desktop app once more; once it stops following the switch, a
    // write reaches nothing.
    lone.settings.setValue("cli_enabled_codex", true);
    lone.mainQueue.runPending();
    EXPECT_EQ(lone.presence->observing, 1);
    lone.channel->stopFollowingSwitch();
    lone.settings.setValue("cli_enabled_codex", false);
    lone.mainQueue.runPending();
    EXPECT_EQ(lone.presence->observing, 1);
}

TEST(CodexAppServerChannel, TheDesktopAppQuittingTakesItsAdoptedCardsOnTheNextTurn) {
    LoneWatcher lone;
    lone.settings.setValue("cli_enabled_codex", true);
    lone.channel->start();
    const auto desktopCard = [&](const std::string& key) -> SessionSnapshot& {
        auto& card = lone.addCodexCard(key);
        card.termBundleId = "com.openai.codex";
        return card;
    };
    desktopCard("hook-thread");
    desktopCard("tombstone").isTombstone = true;
    desktopCard("guess").codexAppBundleIsProcessGuess = true;
    desktopCard("terminal").codexTerminalHook = true;
    lone.addCodexCard("codexapp:T1");

    ASSERT_TRUE(lone.presence->terminated);
    lone.presence->terminated();
    EXPECT_TRUE(lone.store.removals.empty());
    lone.mainQueue.runPending();

    std::vector<std::string> removed;
    for (const auto& removal : lone.store.removals) {
        removed.push_back(removal.key);
        EXPECT_EQ(removal.reason, StatusRemovalReason::sessionDied) << removal.key;
    }
    EXPECT_EQ(removed, (std::vector<std::string>{"codexapp:T1", "hook-thread"}))
        << "the connection's cards first, then the adopted hook cards";
    EXPECT_EQ(lone.channel->adoptedAppCardIds(), std::vector<std::string>{"tombstone"})
        << "a tombstone is an adopted card the quit leaves alone";
}

} // namespace
} // namespace vidav::testing
