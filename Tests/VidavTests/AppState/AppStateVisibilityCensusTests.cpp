// The census "visibility.json" written by a real AppState into a temporary sessions folder, read back with
// python3's json module: its top-level keys, the card keys that appear only with their facts, the order of
// every object's keys, the escaped solidus, and the silence of a write that cannot happen.
#include "AppStateTestSupport.h"
#include "TestSupport.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// What python3 makes of the file: the document, whether every object's keys came in ascending order, and
/// whether a solidus stood anywhere unescaped.
constexpr const char* kCensusReader = R"(import json, sys
raw = open(sys.argv[1], encoding="utf-8").read()
ordered = []
def keep(pairs):
    keys = [key for key, _ in pairs]
    ordered.append(keys == sorted(keys))
    return dict(pairs)
document = json.loads(raw, object_pairs_hook=keep)
print(json.dumps({"document": document, "sorted": all(ordered), "bareSolidus": "/" in raw.replace("\\/", "")}))
)";

struct AppStateVisibilityCensusTest : ::testing::Test {
    TemporaryDirectory folder{"vidav-census"};
    std::filesystem::path file = folder.path() / "visibility.json";
    std::shared_ptr<SessionVisibility> visibility = std::make_shared<SessionVisibility>();
    AppStateFixture app{[this](AppStateServices& services) { services.visibility = visibility; }};

    void SetUp() override {
        SessionPersistence::setDefaultDirectoryOverride(folder.path());
        visibility->censusBuild = "4711";
    }
    void TearDown() override { SessionPersistence::setDefaultDirectoryOverride(std::nullopt); }

    AppState& state() { return *app.state; }
    SessionSnapshot& card(const std::string& id, AgentActivity status = AgentActivity::working) {
        return app.addCard(id, status);
    }

    /// python3's reading of `path`; fails the test when python3 cannot read it.
    JSONValue pythonReads(const std::filesystem::path& path) {
        const auto script = folder.path() / "read-census.py";
        writeFile(script, kCensusReader);
        const std::string command = "python3 '" + script.string() + "' '" + path.string() + "' 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        const int status = pipe ? ::pclose(pipe) : -1;
        EXPECT_EQ(status, 0) << output;
        auto parsed = parseJSON(output);
        EXPECT_TRUE(parsed.has_value()) << output;
        return parsed.value_or(JSONValue::object());
    }
    JSONValue cardsRead() { return pythonReads(file)["document"]["cards"]; }
};

TEST_F(AppStateVisibilityCensusTest, WithoutCardsTheFileHoldsTheBuildSchemaViewAndTimeToTheSecond) {
    app.settings.setValue("panelHideIdle", true);
    app.settings.setValue("panelFocusLens", true);
    app.clock.advance(milliseconds(7900));
    state().writeVisibilityCensus();
    const JSONValue read = pythonReads(file);
    EXPECT_EQ(read["document"], (JSONValue{{"build", "4711"},
                                           {"cards", JSONValue::array()},
                                           {"schema", 1},
                                           {"view",
                                            {{"focusLens", true},
                                             {"hideDone", false},
                                             {"hideIdle", true},
                                             {"hidePending", false},
                                             {"hideWorking", false}}},
                                           {"writtenAt", "2026-12-17T00:00:07Z"}}));
    EXPECT_TRUE(read["sorted"].get<bool>());
    EXPECT_EQ(fileMode(file), 0600u);
}

TEST_F(AppStateVisibilityCensusTest, EachCardCarriesTheFiveKeysAndTheOthersOnlyWithTheirFacts) {
    card("a-home", AgentActivity::finishedFlare).cwd = testHome().string();
    state().updateSessions([](SessionMap& cards) { cards.at("a-home").providerSessionId = "a-home"; });

    SessionSnapshot& codex = card("b-codex", AgentActivity::workingBackground);
    codex.source = "codex";
    codex.codexDaemonHosted = false;
    codex.cwd = "/work/api/";
    codex.providerSessionId = "thread/9";
    codex.cliPid = 4242;
    codex.capturedEnvironment = {{"HERDR_PANE_ID", "p-3"}, {"TERM", "xterm"}};
    codex.entrypoint = "cli";
    codex.claudeAgentListIdentity = ClaudeAgentList::Identity{.profile = "p", .pid = 77};

    SessionSnapshot& census = card("c-census", AgentActivity::needsInput);
    census.cwd = "";
    census.claudeAgentListIdentity = ClaudeAgentList::Identity{.profile = "p", .pid = 77};
    census.subagents.emplace("zeta", SubagentState("zeta", "general-purpose", app.clock.clock()));
    census.subagents.emplace("alpha", SubagentState("alpha", "general-purpose", app.clock.clock()));
    census.exitSealed = true;
    census.capturedEnvironment = {{"HERDR_PANE_ID", ""}};

    SessionSnapshot& claude = card("d-claude", AgentActivity::idle);
    claude.codexDaemonHosted = true;
    claude.isTombstone = true;
    claude.cwd = "/srv/secret/tool";
    app.settings.setValue("hiddenSessionCwdPatterns", "secret");

    state().writeVisibilityCensus();
    const JSONValue read = pythonReads(file);
    EXPECT_TRUE(read["sorted"].get<bool>()) << readFile(file);
    EXPECT_FALSE(read["bareSolidus"].get<bool>()) << readFile(file);
    EXPECT_NE(readFile(file).find(R"("providerSessionId":"thread\/9")"), std::string::npos);

    JSONValue cards = read["document"]["cards"];
    ASSERT_EQ(cards.size(), 4u);
    // The placement's own keys are left to their own test; here only that a hidden card has no group.
    for (auto& object : cards) {
        EXPECT_TRUE(object.contains("placement"));
        for (const char* key : {"groupId", "groupKind", "pane", "seat"}) {
            if (object["placement"] != "group") {
                EXPECT_FALSE(object.contains(key)) << key;
            }
        }
        for (const char* key : {"placement", "groupId", "groupKind", "pane", "seat"})
            object.erase(key);
    }
    EXPECT_EQ(cards[0], (JSONValue{{"bucket", "idle"},
                                   {"cwdLeaf", "~"},
                                   {"key", "a-home"},
                                   {"source", "claude"},
                                   {"tombstone", false}}));
    EXPECT_EQ(cards[1], (JSONValue{{"bucket", "working"},
                                   {"capturedPane", "p-3"},
                                   {"cwdLeaf", "api"},
                                   {"daemonHosted", false},
                                   {"entrypoint", "cli"},
                                   {"key", "b-codex"},
                                   {"pid", 4242},
                                   {"providerSessionId", "thread/9"},
                                   {"source", "codex"},
                                   {"tombstone", false}}));
    EXPECT_EQ(cards[2], (JSONValue{{"bucket", "needsYou"},
                                   {"key", "c-census"},
                                   {"pid", 77},
                                   {"rows", {"alpha", "zeta"}},
                                   {"source", "claude"},
                                   {"tombstone", true}}));
    EXPECT_EQ(cards[3], (JSONValue{{"bucket", "idle"},
                                   {"cwdLeaf", "tool"},
                                   {"hiddenReason", "pattern"},
                                   {"key", "d-claude"},
                                   {"source", "claude"},
                                   {"tombstone", true}}));
}

TEST_F(AppStateVisibilityCensusTest, TheArmedSaveWritesTheFileAfterTheSessionsFile) {
    card("a");
    state().scheduleSave();
    app.queue.advance(AppState::saveDelay - milliseconds(1));
    EXPECT_FALSE(std::filesystem::exists(file));
    app.queue.advance(milliseconds(1));
    const JSONValue cards = cardsRead();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]["key"], "a");
    EXPECT_EQ(cards[0]["placement"], "group");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "sessions.json"));
}

TEST_F(AppStateVisibilityCensusTest, AWriteThatFailsLeavesTheOldFileAndSaysNothing) {
    card("a");
    writeFile(file, "old census");
    {
        // No file of more than 64 bytes can be written, not even by root: the new census fails in its write.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        state().writeVisibilityCensus();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    EXPECT_EQ(readFile(file), "old census");

    // A sessions folder that cannot even be made: the write is tried, nothing appears.
    writeFile(folder.path() / "plain", "a file");
    SessionPersistence::setDefaultDirectoryOverride(folder.path() / "plain" / ".vidav");
    state().writeVisibilityCensus();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "plain" / ".vidav"));

    EXPECT_TRUE(app.logLines.empty());
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        leftovers += entry.path().filename().string().starts_with(".visibility") ? 1 : 0;
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays behind";
}

} // namespace
} // namespace vidav::testing
