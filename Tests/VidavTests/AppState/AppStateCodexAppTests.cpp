// The Codex desktop app's threads in the real AppState without a connection: the archive pass over a real
// catalogue file, the inventory poll over a scripted requester, and the answer hints.
#include "AppStateTestSupport.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include "SQLiteTestWriter.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- Archive ----

class AppStateCodexArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Codex's home away from ~/.codex, as CODEX_HOME puts it.
        codexHome = testing::testHome() / "codex-home";
        fs::create_directories(codexHome);
        ::setenv("CODEX_HOME", codexHome.c_str(), 1);
        testing::SQLiteTestWriter writer(CodexStateDatabase::statePath());
        writer.run(testing::readFile(fs::path(testing::paths::ownFixtures) / "codex/state_5-tables.sql"));
    }
    void thread(const std::string& id, bool archived, const std::string& rollout) {
        testing::SQLiteTestWriter writer(CodexStateDatabase::statePath());
        writer.run(
            "INSERT INTO threads (id, rollout_path, created_at, updated_at, source, model_provider, cwd, "
            "title, sandbox_policy, approval_mode, archived) VALUES ('" +
            id + "', '" + rollout + "', 0, 0, 'vscode', 'mock', '/w', '', '', '', " + (archived ? "1" : "0") +
            ");");
    }
    SessionSnapshot& codexCard(const std::string& key, const std::optional<std::string>& thread) {
        auto& card = fixture.addCard(key);
        card.source = "codex";
        card.providerSessionId = thread;
        return card;
    }
    static DiscoveredSession find(const std::string& id, TimePoint modifiedAt,
                                  const std::string& source = "codex") {
        DiscoveredSession session;
        session.sessionId = id;
        session.source = source;
        session.modifiedAt = modifiedAt;
        return session;
    }
    std::vector<std::string> withdrawLines() const {
        std::vector<std::string> lines;
        for (const auto& line : fixture.logLines)
            if (line.find("codex archive") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    fs::path codexHome;
    testing::AppStateFixture fixture;
};

TEST_F(AppStateCodexArchiveTest, ArchivedThreadsComeFromTheCatalogueWithTheirRolloutsTime) {
    const fs::path rollout = codexHome / "archived_sessions/rollout-a.jsonl";
    fs::create_directories(rollout.parent_path());
    testing::writeFile(rollout, "{}\n");
    struct timespec times[2] = {{1'700'000'000, 250'000'000}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, rollout.c_str(), times, 0), 0);
    thread("T-a", true, rollout.string());
    thread("T-b", true, (codexHome / "gone.jsonl").string());
    thread("T-c", false, rollout.string());
    // A decoy at ~/.codex that says every thread is archived is never read.
    fs::create_directories(testing::testHome() / ".codex");
    {
        testing::SQLiteTestWriter decoy(testing::testHome() / ".codex/state_5.sqlite");
        decoy.run(testing::readFile(fs::path(testing::paths::ownFixtures) / "codex/state_5-tables.sql"));
        decoy.run(
            "INSERT INTO threads (id, rollout_path, created_at, updated_at, source, model_provider, cwd, "
            "title, sandbox_policy, approval_mode, archived) VALUES ('T-c', '/x', 0, 0, 'vscode', 'm', "
            "'/w', '', '', '', 1);");
    }

    const auto before = std::chrono::system_clock::now();
    const auto archived = CodexAppThreadChannel::catalogueArchivedThreads({"T-a", "T-b", "T-c", "T-unknown"});
    ASSERT_EQ(archived.size(), 2u);
    EXPECT_EQ(archived.at("T-a"),
              TimePoint(std::chrono::seconds(1'700'000'000) + std::chrono::milliseconds(250)));
    EXPECT_GE(archived.at("T-b"), before) << "without its rollout, the query's time stands in";
    EXPECT_TRUE(CodexAppThreadChannel::catalogueArchivedThreads({}).empty());
    ::setenv("CODEX_HOME", (codexHome / "missing").c_str(), 1);
    EXPECT_TRUE(CodexAppThreadChannel::catalogueArchivedThreads({"T-a"}).empty());
}

TEST_F(AppStateCodexArchiveTest, WithdrawalTakesTheLiveCardsInKeyOrderAndHoldsTheThreadBack) {
    codexCard("codexapp:T-a", std::string(" \n"));
    codexCard("z-second", "T-a");
    codexCard("hook-b", "T-b");
    codexCard("kept", "T-c");
    codexCard("panel-archived", "T-d").archived = true;
    fixture.addCard("claude-card").providerSessionId = "T-d";
    EXPECT_EQ(fixture.state->codexAppThreads().catalogueThreadIds(),
              (std::set<std::string>{"T-a", "T-b", "T-c"}));

    const TimePoint stamp = testing::kAppStateStart - 1h;
    fixture.state->codexAppThreads().withdrawCardsArchivedInCatalogue(
        {{"T-a", stamp}, {"T-b", stamp + 1s}, {"T-d", stamp}});
    EXPECT_EQ(withdrawLines(),
              (std::vector<std::string>{"AppState: codex archive withdrew session=codexapp:T-a",
                                        "AppState: codex archive withdrew session=hook-b",
                                        "AppState: codex archive withdrew session=z-second"}));
    for (const char* gone : {"codexapp:T-a", "z-second", "hook-b"})
        EXPECT_FALSE(fixture.state->sessions().contains(gone)) << gone;
    for (const char* kept : {"kept", "panel-archived", "claude-card"})
        EXPECT_TRUE(fixture.state->sessions().contains(kept)) << kept;
    EXPECT_EQ(fixture.state->codexAppThreads().archiveWithdrawnRollouts(),
              (std::map<std::string, TimePoint>{{"T-a", stamp}, {"T-b", stamp + 1s}}))
        << "a card the user archived in the panel is not withdrawn";

    AppState& state = *fixture.state;
    // Held back while the rollout is as it was; not another agent's find.
    EXPECT_TRUE(state.codexAppThreads().archiveHoldsBack(find("T-a", stamp), {}));
    EXPECT_TRUE(state.codexAppThreads().archiveHoldsBack(find("T-a", stamp - 1s), {}));
    EXPECT_FALSE(state.codexAppThreads().archiveHoldsBack(find("T-a", stamp, "claude"), {}));
    EXPECT_FALSE(state.codexAppThreads().archiveHoldsBack(find("T-x", stamp), {}));
    // Released by a newer rollout, and forgotten.
    EXPECT_FALSE(state.codexAppThreads().archiveHoldsBack(find("T-a", stamp + 1ms), {}));
    EXPECT_FALSE(state.codexAppThreads().archiveWithdrawnRollouts().contains("T-a"));
    EXPECT_FALSE(state.codexAppThreads().archiveHoldsBack(find("T-a", stamp), {}));
    // Released by a subagent at work, and by a card standing for it again.
    fixture.state->codexAppThreads().withdrawCardsArchivedInCatalogue({{"T-c", stamp}});
    EXPECT_FALSE(state.codexAppThreads().archiveHoldsBack(find("T-c", stamp), {"T-c"}));
    EXPECT_TRUE(state.codexAppThreads().archiveHoldsBack(find("T-b", stamp), {"T-other"}));
    codexCard("again", "T-b");
    EXPECT_FALSE(state.codexAppThreads().archiveHoldsBack(find("T-b", stamp), {}));
    EXPECT_TRUE(state.codexAppThreads().archiveWithdrawnRollouts().empty());

    // Nothing archived, nothing withdrawn.
    fixture.logLines.clear();
    state.codexAppThreads().withdrawCardsArchivedInCatalogue({});
    EXPECT_TRUE(withdrawLines().empty());
}

TEST_F(AppStateCodexArchiveTest, ThroughTheDiscoveryScanTheWithdrawnThreadStaysAway) {
    const fs::path rollout = codexHome / "archived_sessions/rollout-a.jsonl";
    fs::create_directories(rollout.parent_path());
    testing::writeFile(rollout, "{}\n");
    thread("T-a", true, rollout.string());
    codexCard("codexapp:T-a", "T-a");
    AppState& state = *fixture.state;
    state.codexAppThreads().withdrawCardsArchivedInCatalogue(
        CodexAppThreadChannel::catalogueArchivedThreads(state.codexAppThreads().catalogueThreadIds()));
    ASSERT_FALSE(state.sessions().contains("codexapp:T-a"));
    const TimePoint stamp = state.codexAppThreads().archiveWithdrawnRollouts().at("T-a");

    // The next scan finds the thread's rollout unchanged: no card comes back.
    DiscoveredSession again = find("T-a", stamp);
    again.cwd = "/w";
    again.transcriptPath = rollout.string();
    state.discoveryChannel().integrate({again});
    EXPECT_FALSE(state.sessions().contains("T-a"));
    EXPECT_FALSE(state.sessions().contains("codexapp:T-a"));
}

// ---- Inventory ----

/// Keeps every request and lets the test answer them one by one.
struct ScriptedRequester : CodexTrustRPC {
    struct Sent {
        std::string method;
        std::string params;
        double timeout = 0;
        Completion completion;
    };
    std::deque<Sent> sent;
    std::vector<std::string> log;
    std::int64_t nextId = 1;
    std::optional<CodexRequestID> sendRequest(std::string_view method, std::optional<AnyCodableLike> params,
                                              double timeoutSeconds, Completion completion) override {
        const std::string text = params ? params->toJSON().dump() : "null";
        log.push_back(std::string(method) + " " + text);
        sent.push_back({std::string(method), text, timeoutSeconds, std::move(completion)});
        return CodexRequestID::integer(nextId++);
    }
    /// Answers the oldest request with the JSON `result`.
    void answer(const std::string& result) {
        ASSERT_FALSE(sent.empty());
        auto request = std::move(sent.front());
        sent.pop_front();
        request.completion(AnyCodableLike::from(*parseJSON(result)));
    }
    void fail() {
        ASSERT_FALSE(sent.empty());
        auto request = std::move(sent.front());
        sent.pop_front();
        request.completion(
            std::unexpected(CodexAppServerError::of(CodexAppServerError::Kind::requestTimedOut)));
    }
};

TEST(AppStateCodexInventoryTest, TheLocalIdsLeaveOutRemoteCardsAndTranscriptsOutsideTheCodexHome) {
    testing::AppStateFixture fixture;
    AppState& state = *fixture.state;
    const fs::path home = testing::testHome() / "codex";
    fs::create_directories(home / "sessions");
    fs::create_directories(testing::testHome() / "elsewhere");
    fs::create_symlink(home, testing::testHome() / "codex-link");
    state.codexAppThreads().setHomeOverride(home.string());
    const auto card = [&](const std::string& key, const std::string& source) -> SessionSnapshot& {
        auto& added = fixture.addCard(key);
        added.source = source;
        return added;
    };
    card("codexapp:T1", "claude");
    card("plain", "codex").providerSessionId = "P1";
    card("blank", "codex").providerSessionId = "";
    card("inside", "codex").transcriptPath = (home / "sessions/r.jsonl").string();
    card("through-link", "codex").transcriptPath =
        (testing::testHome() / "codex-link/sessions/r.jsonl").string();
    card("outside", "codex").transcriptPath = (testing::testHome() / "elsewhere/r.jsonl").string();
    // Byte for byte: on this file system another letter case is another folder.
    std::string upper = home.string();
    upper.back() = 'X';
    card("other-case", "codex").transcriptPath = upper + "/sessions/r.jsonl";
    card("relative", "codex").transcriptPath = "sessions/r.jsonl";
    card("unresolvable", "codex").transcriptPath = (testing::testHome() / "a/../r.jsonl").string();
    card("remote", "codex").remoteHostId = "build-box";
    card("claude", "claude");
    EXPECT_EQ(state.codexAppThreads().inventoryThreadIds(),
              (std::set<std::string>{"T1", "plain", "P1", "blank", "inside", "through-link", "relative",
                                     "unresolvable"}));
}

TEST(AppStateCodexInventoryTest, ResolvingLinksStopsAtWhatItCannotProve) {
    const fs::path root = testing::testHome();
    fs::create_directories(root / "real/a");
    fs::create_symlink(root / "real", root / "link");
    fs::create_symlink(root / "nowhere", root / "dangling");
    const std::string real = CodexAppThreadChannel::resolvingLinks(root.string()).value();
    EXPECT_EQ(CodexAppThreadChannel::resolvingLinks((root / "link/a/b/c").string()), real + "/real/a/b/c");
    EXPECT_EQ(CodexAppThreadChannel::resolvingLinks((root / "real/a/../a").string()), std::nullopt);
    EXPECT_EQ(CodexAppThreadChannel::resolvingLinks((root / "dangling/x").string()), std::nullopt);
    EXPECT_EQ(CodexAppThreadChannel::resolvingLinks("/"), "/");
}

class AppStateCodexInventoryPollTest : public ::testing::Test {
protected:
    void SetUp() override {
        state().codexAppThreads().setRequesterOverride(requester);
        state().codexAppThreads().setHomeOverride((testing::testHome() / "codex").string());
    }
    AppState& state() { return *fixture.state; }
    SessionSnapshot& codexCard(const std::string& key) {
        auto& card = fixture.addCard(key);
        card.source = "codex";
        return card;
    }
    /// The poll a connected client's timer tick starts.
    void poll() { state().codexAppThreads().runInventoryPoll(); }
    static std::string row(const std::string& id, const std::string& extra = "") {
        return R"({"id":")" + id + R"(")" + extra + "}";
    }

    testing::AppStateFixture fixture;
    std::shared_ptr<ScriptedRequester> requester = std::make_shared<ScriptedRequester>();
};

TEST_F(AppStateCodexInventoryPollTest, AListedThreadFillsItsCardAndNothingMoreIsAsked) {
    const fs::path rollout = testing::testHome() / "codex/sessions/rollout-T5.jsonl";
    fs::create_directories(rollout.parent_path());
    testing::writeFile(rollout,
                       testing::readFile(fs::path(testing::paths::ownFixtures) / "codex/plain.jsonl"));
    auto& card = codexCard("codexapp:T5");
    card.termBundleId = "com.openai.codex";
    card.codexAppBundleIsProcessGuess = true;
    poll();
    ASSERT_EQ(requester->log, std::vector<std::string>{R"(thread/list {"limit":10})"});
    EXPECT_EQ(requester->sent.front().timeout, 10.0);
    requester->answer(R"({"data":[)" +
                      row("T5", R"(,"name":"Ship the parser","cwd":"/work/app","path":")" + rollout.string() +
                                    R"(","source":"vscode","originator":"Codex Desktop")") +
                      R"(,7,{"name":"no id"}],"nextCursor":"x"})");
    const SessionSnapshot& filled = state().sessions().at("codexapp:T5");
    EXPECT_EQ(filled.sessionTitle, "Ship the parser");
    EXPECT_EQ(filled.sessionTitleSource, SessionTitleSource::codexAppServerThreadName);
    EXPECT_EQ(filled.cwd, "/work/app");
    EXPECT_EQ(filled.transcriptPath, rollout.string());
    EXPECT_EQ(state().transcriptChannel().attachedPaths().at("codexapp:T5"), rollout.string())
        << "its rollout is followed";
    EXPECT_FALSE(filled.codexAppBundleIsProcessGuess);
    EXPECT_EQ(filled.providerSessionId, "T5");
    EXPECT_EQ(requester->log.size(), 1u);
    EXPECT_FALSE(state().codexAppThreads().inventoryPollActive());
}

TEST_F(AppStateCodexInventoryPollTest, MissingIdsAreProbedInOrderThenTheLongerListWhenAProbeWouldEnrich) {
    codexCard("codexapp:B").cwd = "/w";
    codexCard("codexapp:A").cwd = "/w";
    codexCard("codexapp:C").cwd = "/w";
    state().updateSessions([](SessionMap& sessions) {
        for (const char* thread : {"A", "B", "C"})
            sessions.at(std::string("codexapp:") + thread).providerSessionId = thread;
    });
    poll();
    requester->answer(R"({"data":[]})");
    // A probe of a row that changes nothing, one that fails to match, then the longer list.
    requester->answer(R"({"thread":)" + row("A", R"(,"cwd":"/elsewhere")") + "}");
    requester->answer(R"({"thread":)" + row("B", R"(,"name":"New name")") + "}");
    EXPECT_EQ(requester->log,
              (std::vector<std::string>{
                  R"(thread/list {"limit":10})", R"(thread/read {"includeTurns":false,"threadId":"A"})",
                  R"(thread/read {"includeTurns":false,"threadId":"B"})", R"(thread/list {"limit":50})"}));
    EXPECT_FALSE(state().sessions().at("codexapp:B").sessionTitle) << "a probed row is never applied";
    requester->answer(R"({"data":[)" + row("B", R"(,"name":"New name")") + "]}");
    EXPECT_EQ(state().sessions().at("codexapp:B").sessionTitle, "New name");
    EXPECT_FALSE(state().codexAppThreads().inventoryPollActive());

    // Probes that show nothing to gain end the poll without the longer list.
    requester->log.clear();
    poll();
    requester->answer(R"({"data":[]})");
    requester->answer(R"({"thread":)" + row("A") + "}");
    requester->answer(R"({"thread":)" + row("B", R"(,"name":"New name")") + "}");
    requester->answer(R"({"thread":)" + row("C") + "}");
    EXPECT_EQ(requester->log.size(), 4u);
    EXPECT_FALSE(state().codexAppThreads().inventoryPollActive());

    // A failed probe, a probe of another thread: the longer list.
    for (const bool failing : {true, false}) {
        requester->log.clear();
        poll();
        requester->answer(R"({"data":[]})");
        if (failing)
            requester->fail();
        else
            requester->answer(R"({"thread":)" + row("B") + "}");
        EXPECT_EQ(requester->log.back(), R"(thread/list {"limit":50})");
        requester->fail();
        EXPECT_FALSE(state().codexAppThreads().inventoryPollActive());
    }
}

TEST_F(AppStateCodexInventoryPollTest, ElevenMissingIdsGoStraightToTheLongerListAndAStopDropsReplies) {
    for (int index = 0; index < 11; ++index)
        codexCard("codexapp:T" + std::to_string(index + 10)).cwd = "/w";
    poll();
    requester->answer(R"({"data":[]})");
    EXPECT_EQ(requester->log,
              (std::vector<std::string>{R"(thread/list {"limit":10})", R"(thread/list {"limit":50})"}));
    // The timer stops while the longer list is out: its reply changes nothing.
    state().codexAppServer().stopPoll();
    requester->answer(R"({"data":[)" + row("T10", R"(,"name":"Late")") + "]}");
    EXPECT_FALSE(state().sessions().at("codexapp:T10").sessionTitle);
    EXPECT_EQ(requester->log.size(), 2u);
    // Another poll may start; with no local card, none does.
    state().updateSessions([](SessionMap& sessions) { sessions.clear(); });
    poll();
    EXPECT_EQ(requester->log.size(), 2u);
}

TEST(AppStateCodexInventoryFillTest, TheFillRules) {
    SessionSnapshot card(std::nullopt, VidavClock::system());
    card.source = "codex";
    const auto fields = [](const std::string& json) {
        return *AnyCodableLike::from(*parseJSON(json)).asObject();
    };
    const auto fill = [&](const std::string& json) {
        return CodexAppThreadChannel::threadRowFill("T1", fields(json), card);
    };

    CodexAppThreadChannel::RowFill expected;
    expected.title = "Parser";
    expected.cwd = "/w";
    expected.transcriptPath = "/r.jsonl";
    expected.termBundleId = "com.openai.codex";
    expected.providerSessionId = "T1";
    EXPECT_EQ(fill(R"({"name":"Parser","cwd":"/w","path":"/r.jsonl","source":"vscode"})"), expected);
    EXPECT_FALSE(fill(R"({"source":"cli"})").termBundleId) << "a command-line thread names no bundle";
    EXPECT_FALSE(fill(R"({"source":"vscode","originator":"codex_cli_rs"})").termBundleId);
    EXPECT_FALSE(fill(R"({"name":"codex"})").title);

    card.sessionTitle = "Parser";
    card.cwd = "/mine";
    card.transcriptPath = "/mine.jsonl";
    card.providerSessionId = "T1";
    card.termBundleId = "com.openai.codex";
    card.codexAppBundleIsProcessGuess = true;
    EXPECT_TRUE(fill(R"({"name":"Parser","cwd":"/w","path":"/r.jsonl","source":"cli"})").empty());
    EXPECT_TRUE(fill(R"({"source":"vscode"})").promotesBundleGuess);
    card.codexTerminalHook = true;
    EXPECT_TRUE(fill(R"({"source":"vscode"})").empty());
    card.codexTerminalHook = false;
    card.termBundleId = "com.example.other";
    EXPECT_TRUE(fill(R"({"source":"vscode"})").empty());
}

// ---- Answer hints ----

struct HintQuestions : CodexCLIQuestionsController {
    std::set<std::string> interactive;
    std::set<std::string> submitting;
    std::set<std::string> uncertain;
    CodexCLIConnectionState connectionState() const override { return CodexCLIConnectionState::connected; }
    void reconcileEnablement() override {}
    void checkConnection() override {}
    void submit(const std::map<std::string, std::vector<std::string>>&, const std::string&) override {}
    void returnToCodex(const std::string&) override {}
    void abandon(const std::string&) override {}
    void projectPendingQuestions() override {}
    bool isInteractive(const std::string& promptId) const override { return interactive.contains(promptId); }
    const std::set<std::string>& submittingPromptIds() const override { return submitting; }
    const std::set<std::string>& deliveryUncertainPromptIds() const override { return uncertain; }
};

struct HintCodex : CodexIntegration {
    HintQuestions controller;
    bool running = true;
    CodexCLIQuestionsController* cliQuestionsController() override { return running ? &controller : nullptr; }
};

TEST(AppStateCodexHintsTest, AnsweredInTheDesktopAppByTheTable) {
    testing::AppStateFixture fixture;
    AppState& state = *fixture.state;
    struct Case {
        const char* name;
        std::string source;
        bool fromAppRollout;
        std::optional<std::string> bundle;
        bool asks;
        bool answeredInApp;
    };
    const Case cases[] = {
        {"app rollout, no terminal", "codex", true, std::nullopt, false, true},
        {"app rollout in a terminal", "codex", true, "org.gnome.Terminal", false, false},
        {"app rollout in a terminal, with asks", "codex", true, "org.gnome.Terminal", true, true},
        {"the desktop app's own card", "codex", false, "com.openai.codex", false, true},
        {"plain terminal card", "codex", false, std::nullopt, false, false},
        {"another agent, every sign", "claude", true, "com.openai.codex", true, false},
    };
    for (const Case& item : cases) {
        auto& card = fixture.addCard(item.name);
        card.source = item.source;
        card.codexWaitRaisedFromAppRollout = item.fromAppRollout;
        card.termBundleId = item.bundle;
        state.transcriptChannel().setCodexAppAsks(item.name, item.asks ? std::vector<CodexAppAsk>{{"call-1"}}
                                                                       : std::vector<CodexAppAsk>{});
        EXPECT_EQ(state.panel().codexWaitIsAnsweredInChatGPT(item.name), item.answeredInApp) << item.name;
    }
    EXPECT_FALSE(state.panel().codexWaitIsAnsweredInChatGPT("no such card"));
}

TEST(AppStateCodexHintsTest, TheBackgroundNoteOnlyForAPanelAnswerableCommandLineQuestion) {
    auto codex = std::make_shared<HintCodex>();
    testing::AppStateFixture fixture([&](AppStateServices& services) { services.codex = codex; });
    AppState& state = *fixture.state;
    fixture.addCard("cli").source = "codex";
    auto& app = fixture.addCard("app");
    app.source = "codex";
    app.termBundleId = "com.openai.codex";
    const auto queue = [&](const std::string& sessionId, const std::string& promptId,
                           QuestionResolution resolution) {
        state.questionQueue().emplace_back(
            testing::parseHookEvent({{"hook_event_name", "Notification"}, {"session_id", sessionId}}),
            QuestionPayload{"Which?"}, std::move(resolution), promptId, false);
        codex->controller.interactive.insert(promptId);
    };
    queue("cli", "q-cli", QuestionResolution::codexCLI());
    queue("app", "q-app", QuestionResolution::codexCLI());
    queue("cli", "q-server", QuestionResolution::codexAppServer(nullptr));
    queue("cli", "q-hook", QuestionResolution::hook(ReplyChannel([](std::string) {})));
    EXPECT_TRUE(state.panel().codexQuestionOffersBackgroundNote("q-cli"));
    EXPECT_FALSE(state.panel().codexQuestionOffersBackgroundNote("q-app")) << "answered in the desktop app";
    EXPECT_FALSE(state.panel().codexQuestionOffersBackgroundNote("q-server"));
    EXPECT_FALSE(state.panel().codexQuestionOffersBackgroundNote("q-hook"));
    EXPECT_FALSE(state.panel().codexQuestionOffersBackgroundNote("q-none"));

    for (auto* set : {&codex->controller.submitting, &codex->controller.uncertain}) {
        set->insert("q-cli");
        EXPECT_FALSE(state.panel().codexQuestionOffersBackgroundNote("q-cli"));
        set->clear();
    }
    codex->controller.interactive.erase("q-cli");
    EXPECT_FALSE(state.panel().codexQuestionOffersBackgroundNote("q-cli"));
    codex->controller.interactive.insert("q-cli");
    codex->running = false;
    EXPECT_FALSE(state.panel().codexQuestionOffersBackgroundNote("q-cli"));
}

} // namespace
} // namespace vidav
