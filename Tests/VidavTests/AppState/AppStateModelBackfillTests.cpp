// A local card without a model gets it from its agent's own files after an event, and a Cursor card learns
// the editor's auto-run setting once, before its first event's effects.
#include "AppStateTestSupport.h"

#include "TestSupport.h"
#include "Vidav/Transcripts/CursorYoloMode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppStateFixture;
using testing::parseHookEvent;

std::string backfillModelLine(const std::string& model) {
    return R"({"type":"assistant","message":{"role":"assistant","model":")" + model +
           R"(","content":[{"type":"text","text":"hi"}]}})"
           "\n";
}

void writeBackfillFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    testing::writeFile(path, text);
}

/// A Claude card whose transcript lies in a folder of the test's own.
struct BackfillScene {
    AppStateFixture fixture;
    testing::TemporaryDirectory folder{"vidav-backfill"};
    fs::path transcript = folder.path() / "s1.jsonl";

    void event(const JSONValue& extra = JSONValue::object()) {
        JSONValue payload{{"hook_event_name", "UserPromptSubmit"},
                          {"session_id", "s1"},
                          {"prompt", "go"},
                          {"cwd", folder.path().string()},
                          {"transcript_path", transcript.string()}};
        for (const auto& [key, value] : extra.items())
            payload[key] = value;
        fixture.state->handleEvent(parseHookEvent(payload));
    }
    std::optional<std::string> model(const std::string& key = "s1") const {
        return fixture.state->cards().at(key).model;
    }
    std::optional<TimePoint> retryAt(const std::string& key = "s1") const {
        const auto& entries = fixture.state->modelReadRetryAt();
        const auto entry = entries.find(key);
        return entry == entries.end() ? std::nullopt : std::optional(entry->second);
    }
};

TEST(AppStateModelBackfillTests, AMissIsReadAgainNoSoonerThanFiveSeconds) {
    BackfillScene scene;
    const TimePoint start = scene.fixture.clock.clock()();
    scene.event();
    EXPECT_EQ(scene.model(), std::nullopt);
    EXPECT_EQ(scene.retryAt(), start + 5s);

    // The store learns the model, but an event 2 s after the read does not read it.
    writeBackfillFile(scene.transcript, backfillModelLine("claude-first"));
    scene.fixture.clock.advance(2s);
    scene.event();
    EXPECT_EQ(scene.model(), std::nullopt);
    EXPECT_EQ(scene.retryAt(), start + 5s);

    // 6 s after the first read: read again, found, the retry point gone.
    scene.fixture.clock.advance(4s);
    scene.event();
    EXPECT_EQ(scene.model(), "claude-first");
    EXPECT_EQ(scene.retryAt(), std::nullopt);

    // A found model is never read again.
    writeBackfillFile(scene.transcript, backfillModelLine("claude-second"));
    scene.fixture.clock.advance(1min);
    scene.event();
    EXPECT_EQ(scene.model(), "claude-first");
}

TEST(AppStateModelBackfillTests, EachMissMovesTheRetryPointFiveSecondsPastItsRead) {
    BackfillScene scene;
    const TimePoint start = scene.fixture.clock.clock()();
    scene.event();
    scene.fixture.clock.advance(2s);
    scene.event();
    EXPECT_EQ(scene.retryAt(), start + 5s);
    scene.fixture.clock.advance(4s);
    scene.event();
    EXPECT_EQ(scene.retryAt(), start + 11s);

    // The entry goes with the card.
    scene.fixture.state->removeSession("s1", StatusRemovalReason::sessionEnded);
    EXPECT_EQ(scene.fixture.state->modelReadRetryAt().count("s1"), 0u);
}

TEST(AppStateModelBackfillTests, ACardWithAModelOrARemoteCardIsNeverRead) {
    BackfillScene scene;
    writeBackfillFile(scene.transcript, backfillModelLine("claude-in-store"));
    scene.event({{"_remote_host_id", "host-a"}});
    const std::string remote = "remote:host-a:s1";
    ASSERT_TRUE(scene.fixture.state->cards().contains(remote));
    EXPECT_EQ(scene.model(remote), std::nullopt);
    EXPECT_EQ(scene.retryAt(remote), std::nullopt);

    scene.fixture.addCard("s1").model = "told-by-hook";
    scene.fixture.state->setModelReadRetryAt("s1", scene.fixture.clock.clock()() - 1min);
    scene.event();
    EXPECT_EQ(scene.model(), "told-by-hook");
}

/// Cursor's user settings in a configuration folder of the test's own.
struct CursorSettingsScene {
    testing::TemporaryDirectory config{"vidav-cursor-config"};
    testing::ScopedVariable xdg{"XDG_CONFIG_HOME"};

    CursorSettingsScene() { ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
    void write(const std::string& text) const { writeBackfillFile(CursorYoloMode::settingsPath(), text); }
};

TEST(CursorYoloModeTests, GeneralKeyCanOnlySwitchItOnAndBadSettingsAreOff) {
    CursorSettingsScene scene;
    EXPECT_EQ(CursorYoloMode::settingsPath(), scene.config.path() / "Cursor/User/settings.json");
    EXPECT_FALSE(CursorYoloMode::detect()) << "no settings file";
    const struct {
        const char* settings;
        bool on;
    } cases[] = {
        {R"({"cursor.general.yoloMode": false, "cursor.agent.enableYoloMode": true})", true},
        {R"({"cursor.general.yoloMode": true, "cursor.agent.enableYoloMode": false})", true},
        {R"({"cursor.agent.enableYoloMode": "yes"})", false},
        {R"({"cursor.general.yoloMode": "true"})", false},
        {"{\n  // auto-run\n  \"cursor.agent.enableYoloMode\": true /* on */\n}", true},
        {R"({"cursor.agent.enableYoloMode": true,})", false},
        {R"([true])", false},
        {"{\"cursor.agent.enableYoloMode\": true, \"x\": \"\xFF\"}", false},
    };
    for (const auto& each : cases) {
        scene.write(each.settings);
        EXPECT_EQ(CursorYoloMode::detect(), each.on) << each.settings;
    }
}

TEST(CursorYoloModeTests, ACursorCardReadsTheSettingOnceBeforeItsFirstEffects) {
    CursorSettingsScene settings;
    settings.write(R"({"cursor.agent.enableYoloMode": true})");
    AppStateFixture fixture;
    const auto event = [&](const std::string& sessionId, const std::string& source) {
        fixture.state->handleEvent(parseHookEvent(JSONValue{{"hook_event_name", "UserPromptSubmit"},
                                                            {"session_id", sessionId},
                                                            {"prompt", "go"},
                                                            {"_source", source}}));
    };
    event("c1", "cursor");
    ASSERT_TRUE(fixture.state->cards().contains("c1"));
    EXPECT_EQ(fixture.state->cards().at("c1").isYoloMode, true);

    settings.write(R"({"cursor.agent.enableYoloMode": false})");
    event("c1", "cursor");
    EXPECT_EQ(fixture.state->cards().at("c1").isYoloMode, true)
        << "a card that has a value is not read again";
    event("c1", "cursor-cli");
    event("c2", "cursor-cli");
    EXPECT_EQ(fixture.state->cards().at("c2").isYoloMode, false);
    event("k1", "claude");
    ASSERT_TRUE(fixture.state->cards().contains("k1"));
    EXPECT_EQ(fixture.state->cards().at("k1").isYoloMode, std::nullopt);
}

} // namespace
} // namespace vidav
