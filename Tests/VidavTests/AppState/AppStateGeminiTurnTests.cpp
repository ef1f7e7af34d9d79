// A Gemini turn as Gemini CLI 0.72.0 sent it from its terminal UI, replayed on a real AppState: each recorded
// payload goes through the real bridge with the arguments the installer writes, into the real hook server.
// BeforeAgent starts the turn with the user's prompt and AfterAgent ends it, so the card comes to rest while
// Gemini waits at its prompt; the tool call asks on the card, whose keys answer Gemini in its own words.
#include "AppStateTestSupport.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"

#include "Vidav/CardControls/SessionCardActions.h"
#include "ZovirOrez/Bridge/SocketPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

const std::string geminiSession = "7d81e4b3-933a-45cf-b3a3-cebd7d472b06";

struct AppStateGeminiTurnTest : ::testing::Test {
    std::unique_ptr<AppStateFixture> app;
    std::unique_ptr<AppStateHookServer> hooks;

    void SetUp() override {
        ::unlink(SocketPath::path().c_str());
        // Gemini is switched on by default where its settings folder exists.
        fs::create_directories(fs::path(std::getenv("HOME")) / ".gemini");
        app = std::make_unique<AppStateFixture>();
        hooks = std::make_unique<AppStateHookServer>(state(), app->queue, app->clock.clock(), app->settings);
        ASSERT_TRUE(hooks->server.start().has_value());
    }
    void TearDown() override {
        hooks.reset();
        app.reset();
        ::unlink(SocketPath::path().c_str());
    }

    AppState& state() { return *app->state; }
    const SessionSnapshot& card() { return state().cards().at(geminiSession); }

    static std::string payload(const std::string& name) {
        return readFile(fs::path(paths::ownFixtures) / "gemini/interactive-turn" / (name + ".json"));
    }
    /// The bridge as the installer writes it into ~/.gemini/settings.json for `event`.
    static std::vector<std::string> arguments(const std::string& event) {
        return {"--source", "gemini", "--event", event};
    }
    /// Sends the recorded event `name` ("01-SessionStart" …) and waits for the bridge to finish.
    void send(const std::string& name) {
        const std::string event = name.substr(name.find('-') + 1);
        BridgeChild child(arguments(event), payload(name));
        ASSERT_TRUE(pumpUntil(app->queue, [&] { return child.exited(); })) << name;
        ASSERT_EQ(child.exitStatus(), 0) << name;
        EXPECT_EQ(child.standardOutput(), "") << name;
        app->queue.runPending();
    }
    std::string promptIdOf(const std::string& sessionId) {
        for (const PermissionRequest& request : state().permissions())
            if (PanelPromptAnswers::requestSessionId(request.event()) == sessionId)
                return request.promptId();
        return {};
    }
};

TEST_F(AppStateGeminiTurnTest, TheRecordedTurnWorksAsksOnTheCardAndComesToRestAtItsEnd) {
    send("01-SessionStart");
    ASSERT_TRUE(state().cards().contains(geminiSession));
    EXPECT_EQ(card().source, "gemini");
    EXPECT_NE(card().status, AgentActivity::working);

    send("02-BeforeAgent");
    EXPECT_EQ(card().status, AgentActivity::working);
    EXPECT_EQ(card().lastUserPrompt, "run the hello command");
    EXPECT_TRUE(card().subagents.empty()) << "the main turn is no subagent";

    BridgeChild ask(arguments("BeforeTool"), payload("03-BeforeTool"));
    ASSERT_TRUE(pumpUntil(app->queue, [&] { return !promptIdOf(geminiSession).empty(); }));
    EXPECT_EQ(card().status, AgentActivity::needsInput);
    InlinePermissionKeys(state().panel(), promptIdOf(geminiSession)).allowOnce();
    ASSERT_TRUE(pumpUntil(app->queue, [&] { return ask.exited(); }));
    EXPECT_EQ(ask.standardOutput(), R"({"decision":"allow"})");
    app->queue.runPending();
    EXPECT_EQ(card().status, AgentActivity::working);

    send("04-AfterTool");
    EXPECT_EQ(card().status, AgentActivity::working);

    send("05-AfterAgent");
    EXPECT_EQ(card().status, AgentActivity::finishedFlare) << "Gemini waits at its prompt: the turn is over";
    EXPECT_EQ(state().activeSessionCount(), 0);
    EXPECT_TRUE(card().subagents.empty());

    // The next prompt starts the next turn on the same card.
    send("02-BeforeAgent");
    EXPECT_EQ(card().status, AgentActivity::working);
    send("05-AfterAgent");
    EXPECT_EQ(card().status, AgentActivity::finishedFlare);

    send("06-SessionEnd");
    EXPECT_FALSE(state().cards().contains(geminiSession) && !card().isTombstone);
}

TEST_F(AppStateGeminiTurnTest, TheCardsKeysAnswerGeminiWithItsOwnDecisionAndADenyWithItsReason) {
    struct Case {
        std::string key;
        std::function<void(InlinePermissionKeys&)> press;
        std::string printed;
    };
    const std::vector<Case> cases{
        {"deny", [](InlinePermissionKeys& keys) { keys.deny(); },
         R"({"decision":"deny","reason":"Denied in Quillmere."})"},
        {"allow once", [](InlinePermissionKeys& keys) { keys.allowOnce(); }, R"({"decision":"allow"})"},
        {"always allow", [](InlinePermissionKeys& keys) { keys.allowAlways(); }, R"({"decision":"allow"})"},
    };
    send("01-SessionStart");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        send("02-BeforeAgent");
        BridgeChild ask(arguments("BeforeTool"), payload("03-BeforeTool"));
        ASSERT_TRUE(pumpUntil(app->queue, [&] { return !promptIdOf(geminiSession).empty(); }));
        InlinePermissionKeys keys(state().panel(), promptIdOf(geminiSession));
        c.press(keys);
        ASSERT_TRUE(pumpUntil(app->queue, [&] { return ask.exited(); }));
        EXPECT_EQ(ask.exitStatus(), 0);
        EXPECT_EQ(ask.standardOutput(), c.printed);
        EXPECT_TRUE(state().permissions().empty());
        send("05-AfterAgent");
        EXPECT_EQ(card().status, AgentActivity::finishedFlare);
    }
}

} // namespace
} // namespace vidav::testing
