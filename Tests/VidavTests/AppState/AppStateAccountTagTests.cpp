// The account a Claude card runs under, on a real AppState: the real bridge sends the agent's recorded hook
// payloads with CLAUDE_CONFIG_DIR naming a temporary folder through the real hook server, the probe reads
// that folder's identity file off the main thread, and the card shows the account's tag; restored cards are
// probed once and the sessions file never holds an address; a herdr witness row naming another address hides
// the tag.
#include "AppStateTestSupport.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Herdr/HerdrTestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"

#include "Vidav/AccountUsage/AccountTagChannel.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string bashTurnSession = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";

std::string accountFile(const std::string& email, const std::string& account) {
    return R"({"numStartups":12,"oauthAccount":{"emailAddress":")" + email + R"(","accountUuid":")" +
           account + R"(","organizationRateLimitTier":"default_claude_max_20x"}})";
}

struct AppStateAccountTagTest : ::testing::Test {
    TemporaryDirectory folder{"vidav-account-tag"};
    fs::path sessionsFolder = folder.path() / "vidav";
    fs::path store = folder.path() / "claude-work";
    std::unique_ptr<AppStateFixture> app;

    void SetUp() override {
        ::unlink(SocketPath::path().c_str());
        fs::create_directories(store);
        fs::create_directories(sessionsFolder);
        writeFile(store / ".claude.json", accountFile("Ada@Example.com", "u-ada"));
        SessionPersistence::setDefaultDirectoryOverride(sessionsFolder);
        app = std::make_unique<AppStateFixture>();
    }
    void TearDown() override {
        app.reset();
        SessionPersistence::setDefaultDirectoryOverride(std::nullopt);
        ::unlink(SocketPath::path().c_str());
    }

    AppState& state() { return *app->state; }

    /// Lets the probes started so far read, and applies what they read.
    void settleProbes() {
        state().accountTags().waitForProbes();
        app->queue.runPending();
    }

    /// The recorded payload sent through the real bridge with CLAUDE_CONFIG_DIR set to `configDir`.
    void bridge(const std::string& name, const std::string& configDir) {
        const std::string payload = readFile(sharedFixture("claude-code/bash-turn/" + name));
        BridgeChild child({"--source", "claude"}, payload, {"CLAUDE_CONFIG_DIR=" + configDir});
        ASSERT_TRUE(pumpUntil(app->queue, [&] { return child.exited(); })) << name;
        ASSERT_EQ(child.exitStatus(), 0) << name;
        app->queue.runPending();
    }

    std::string sessionsFileText() { return readFile(sessionsFolder / SessionPersistence::fileName); }
};

TEST_F(AppStateAccountTagTest, TheRealBridgesEventsProbeTheStoreAndTheCardShowsTheAccount) {
    AppStateHookServer hooks(state(), app->queue, app->clock.clock(), app->settings);
    ASSERT_TRUE(hooks.server.start().has_value());
    const TimePoint seenAt = app->clock.now();
    bridge("01-SessionStart.json", store.string());
    ASSERT_TRUE(state().cards().contains(bashTurnSession));
    settleProbes();

    const SessionSnapshot& card = state().cards().at(bashTurnSession);
    EXPECT_EQ(card.claudeStore, store.string());
    const SessionAccountObservation expected{
        .accountUuid = "u-ada", .store = store.string(), .observedAt = seenAt, .email = "Ada@Example.com"};
    EXPECT_EQ(card.accountFirst, expected);
    EXPECT_EQ(card.accountLatest, expected);
    EXPECT_EQ(state().accountTags().shownAccount(bashTurnSession),
              (AccountTagIdentity{"Ada@Example.com", "u-ada"}));
    EXPECT_EQ(state().panel().accountTagWords(bashTurnSession)->line(), "ada");
    EXPECT_TRUE(state().saveTimerArmed());
    app->queue.advance(AppState::saveDelay);
    ASSERT_FALSE(state().saveTimerArmed());
    EXPECT_NE(sessionsFileText().find("u-ada"), std::string::npos);
    EXPECT_EQ(sessionsFileText().find("Example.com"), std::string::npos) << "no address is saved";

    // A later event of the turn with the file unchanged keeps the observations as they were.
    app->clock.advance(30s);
    bridge("02-UserPromptSubmit.json", store.string());
    settleProbes();
    EXPECT_EQ(state().cards().at(bashTurnSession).accountLatest, expected);
    app->queue.advance(AppState::saveDelay);
    // And a probe that finds nothing new arms no save of its own.
    state().accountTags().maybeResolveAccount(bashTurnSession);
    settleProbes();
    EXPECT_FALSE(state().saveTimerArmed());

    // Another account signed in to the folder: the card stops naming one.
    writeFile(store / ".claude.json", accountFile("bob@example.com", "u-bob"));
    bridge("03-PreToolUse.json", store.string());
    settleProbes();
    EXPECT_EQ(state().cards().at(bashTurnSession).accountFirst, expected);
    EXPECT_EQ(state().cards().at(bashTurnSession).accountLatest->accountUuid, "u-bob");
    EXPECT_EQ(state().panel().accountTagWords(bashTurnSession), std::nullopt);
}

TEST_F(AppStateAccountTagTest, BadIdentityFilesChangeNothingAndShowNoTag) {
    AppStateHookServer hooks(state(), app->queue, app->clock.clock(), app->settings);
    ASSERT_TRUE(hooks.server.start().has_value());
    const fs::path loop = folder.path() / "loop";
    fs::create_directories(loop);
    fs::create_symlink(loop / ".claude.json", loop / ".claude.json");
    const fs::path huge = folder.path() / "huge";
    fs::create_directories(huge);
    writeFile(huge / ".claude.json", accountFile("ada@example.com", "u-ada"));
    fs::resize_file(huge / ".claude.json", AccountUsageParser::maxIdentityFileBytes + 1);
    const fs::path corrupt = folder.path() / "corrupt";
    fs::create_directories(corrupt);
    writeFile(corrupt / ".claude.json", R"({"oauthAccount":{"emailAddress":7}})");
    for (const fs::path& dir : {loop, huge, corrupt, folder.path() / "missing"}) {
        bridge("01-SessionStart.json", dir.string());
        settleProbes();
        const SessionSnapshot& card = state().cards().at(bashTurnSession);
        EXPECT_EQ(card.claudeStore, dir.string());
        EXPECT_EQ(card.accountLatest, std::nullopt) << dir;
        EXPECT_FALSE(card.accountSignedOut) << dir;
        EXPECT_EQ(state().panel().accountTagWords(bashTurnSession), std::nullopt) << dir;
    }
}

TEST_F(AppStateAccountTagTest, RestoredClaudeCardsAreProbedOnceAndTheirAddressesComeBack) {
    const TimePoint seenAt = app->clock.now() - 3h;
    PersistedSession saved;
    saved.sessionId = "restored";
    saved.source = "claude";
    saved.cwd = "/home/dev/app";
    saved.startTime = app->clock.now() - 4h;
    saved.lastActivity = app->clock.now() - 1min;
    saved.lastUserPrompt = "fix the build";
    saved.claudeStore = store.string();
    saved.accountFirst = PersistedAccountObservation{"u-ada", store.string(), seenAt};
    saved.accountLatest = PersistedAccountObservation{"u-ada", store.string(), seenAt};
    PersistedSession codex = saved;
    codex.sessionId = "codex";
    codex.source = "codex";
    std::vector<std::string> dispatched;
    state().accountTags().setDispatch([&](std::function<void()> work) {
        dispatched.push_back("probe");
        work();
    });
    state().restoreChannel().restore({saved, codex});
    ASSERT_TRUE(state().cards().contains("restored"));
    EXPECT_EQ(dispatched.size(), 1u) << "only the Claude card";
    EXPECT_EQ(state().panel().accountTagWords("restored"), std::nullopt) << "no address before the probe";
    app->queue.runPending();

    const SessionSnapshot& card = state().cards().at("restored");
    EXPECT_EQ(card.accountLatest,
              (SessionAccountObservation{"u-ada", store.string(), seenAt, std::string("Ada@Example.com")}))
        << "the address comes back and the date of the first sight stays";
    EXPECT_EQ(card.accountFirst->email, "Ada@Example.com");
    EXPECT_EQ(state().panel().accountTagWords("restored")->line(), "ada");
    app->queue.advance(AppState::saveDelay);
    EXPECT_NE(sessionsFileText().find("u-ada"), std::string::npos);
    EXPECT_EQ(sessionsFileText().find("Example.com"), std::string::npos);
}

TEST(AppStateAccountTagHerdr, AWitnessRowNamingAnotherAddressHidesTheTag) {
    TemporaryDirectory folder("vidav-account-herdr");
    writeFile(folder.path() / ".claude.json", accountFile("Ada@Example.com", "u-ada"));
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.panedCard("k", "p1").claudeStore = folder.path().string();
    fixture.state().accountTags().maybeResolveAccount("k");
    fixture.state().accountTags().waitForProbes();
    fixture.app->queue.runPending();
    ASSERT_EQ(fixture.state().panel().accountTagWords("k")->line(), "ada");

    struct Case {
        const char* label;
        bool shown;
    };
    const Case cases[] = {{"bob@example.com", false}, {"  ADA@example.COM ", true}, {"5h 40%", true}};
    for (const Case& c : cases) {
        HerdrWitnessAgent row = herdrRow("p1");
        row.tokensLimit = c.label;
        fixture.roster({row});
        fixture.settle();
        EXPECT_EQ(fixture.state().panel().accountTagWords("k").has_value(), c.shown) << c.label;
    }
}

} // namespace
} // namespace vidav::testing
