// An agent's switch turned off while the application runs, through the real bridge and the real hook server:
// the agent's cards go at once and its held ask is let go without a decision, what the agent sends next is
// not followed, and switching it on again lets its events make cards.
#include "../AppState/AppStateTestSupport.h"
#include "HookServerHarness.h"
#include "TestSupport.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

struct AgentSwitchBridge : ::testing::Test {
    ScopedVariable codexHomeVariable{"CODEX_HOME"};
    TemporaryDirectory codexHome{"vidav-switch-codex-home"};
    AppStateFixture app;
    std::unique_ptr<AppStateHookServer> hooks;

    void SetUp() override {
        // No reviewer is named in this Codex home, so a Codex ask is held for the user like the others.
        ::setenv("CODEX_HOME", codexHome.path().c_str(), 1);
        // One agent of the user's own, whose switch is stored under its own source like a built-in's.
        setCustomCLIConfigsProvider(
            [] { return std::optional<std::string>(R"([{"name":"My Tool","source":"mytool"}])"); });
        hooks = std::make_unique<AppStateHookServer>(*app.state, app.queue, app.clock.clock(), app.settings);
        ASSERT_TRUE(hooks->server.start().has_value());
        app.state->followAgentSwitches();
    }
    void TearDown() override {
        hooks.reset();
        setCustomCLIConfigsProvider(nullptr);
    }

    std::vector<std::string> cardsOf(const std::string& source) const {
        std::vector<std::string> keys;
        for (const auto& [key, card] : app.state->cards())
            if (card.source == source)
                keys.push_back(key);
        return keys;
    }
    /// A plain event of the agent through the bridge, waited for until the bridge has finished.
    void sendPlain(const std::string& source, const std::string& sessionId) {
        BridgeChild bridge({"--source", source}, R"({"hook_event_name":"UserPromptSubmit","session_id":")" +
                                                     sessionId + R"(","prompt":"go","cwd":"/work/p"})");
        ASSERT_TRUE(pumpUntil(app.queue, [&] { return bridge.exited(); }));
        app.queue.runPending();
    }
};

TEST_F(AgentSwitchBridge, SwitchingAnAgentOffWithdrawsItsCardsReleasesItsAskAndIgnoresItUntilOnAgain) {
    struct Case {
        const char* source;
        const char* askEvent; ///< how the agent asks for a permission
    };
    const Case cases[] = {{"claude", "PermissionRequest"},
                          {"codex", "PermissionRequest"},
                          {"gemini", "PreToolUse"},
                          {"mytool", "PermissionRequest"}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.source);
        const std::string source = item.source;
        const std::string key = ConfigInstaller::enabledKey(source);
        const auto ask = [&](const std::string& sessionId) {
            return std::string(R"({"hook_event_name":")") + item.askEvent + R"(","session_id":")" +
                   sessionId + R"(","cwd":"/work/p","transcript_path":"/nowhere","tool_name":"Bash",)" +
                   R"("tool_input":{"command":"touch made"},"tool_use_id":"use-)" + sessionId + R"("})";
        };
        app.settings.setValue(key, true);
        app.queue.runPending();
        ASSERT_NO_FATAL_FAILURE(sendPlain(source, source + "-plain"));
        BridgeChild held({"--source", source}, ask(source + "-ask"));
        ASSERT_TRUE(pumpUntil(app.queue, [&] { return !app.state->permissions().empty() || held.exited(); }));
        ASSERT_EQ(app.state->permissions().size(), 1u) << held.standardOutput();
        ASSERT_EQ(cardsOf(source).size(), 2u);
        SessionSnapshot& archived = app.addCard(source + "-archived", AgentActivity::idle);
        archived.source = source;
        archived.archived = true;
        SessionSnapshot& other = app.addCard("another-agent", AgentActivity::working);
        other.source = source == "claude" ? "gemini" : "claude";

        app.settings.setValue(key, false);
        ASSERT_TRUE(pumpUntil(app.queue, [&] { return held.exited(); }));
        EXPECT_EQ(held.exitStatus(), 0);
        EXPECT_EQ(held.standardOutput(), "{}") << "no decision: the agent asks in its own terminal";
        EXPECT_TRUE(app.state->permissions().empty());
        EXPECT_EQ(cardsOf(source), std::vector<std::string>{source + "-archived"})
            << "its archived row stays";
        EXPECT_TRUE(app.state->cards().contains("another-agent"));

        // Off: a new ask is let go at once, and a plain event makes no card.
        BridgeChild later({"--source", source}, ask(source + "-later"));
        ASSERT_TRUE(pumpUntil(app.queue, [&] { return later.exited(); }));
        EXPECT_EQ(later.standardOutput(), "{}");
        ASSERT_NO_FATAL_FAILURE(sendPlain(source, source + "-plain-off"));
        EXPECT_EQ(cardsOf(source), std::vector<std::string>{source + "-archived"});
        EXPECT_TRUE(app.state->permissions().empty());

        // On again: its events make cards again.
        app.settings.setValue(key, true);
        app.queue.runPending();
        ASSERT_NO_FATAL_FAILURE(sendPlain(source, source + "-plain-on"));
        EXPECT_TRUE(app.state->cards().contains(source + "-plain-on"));

        for (const std::string& leftover : cardsOf(source))
            app.state->removeSession(leftover, StatusRemovalReason::cardWithdrawn);
        app.state->removeSession("another-agent", StatusRemovalReason::cardWithdrawn);
        app.queue.runPending();
    }
}

} // namespace
} // namespace vidav::testing
