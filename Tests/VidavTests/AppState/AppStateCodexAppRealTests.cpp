// The Codex desktop app's threads against the real `codex app-server` (npm @openai/codex 0.177.3) and the
// loopback model stand-in, with CODEX_HOME away from ~/.codex: a thread another client starts and runs is in
// our "thread/list" and fills its card; once Codex archives it, the archive pass withdraws the card and holds
// the thread back.
#include "AppStateTestSupport.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include "LoopbackPort.h"
#include "MainQueuePolling.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(AppStateCodexAppRealTest, AnotherClientsThreadFillsItsCardAndItsArchiveWithdrawsIt) {
    std::string failure;
    const auto peer =
        testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    ASSERT_TRUE(peer.has_value()) << failure;
    const fs::path home = testing::testHome();
    const fs::path codexHome = home / "elsewhere/codex";
    const fs::path work = home / "work";
    fs::create_directories(codexHome);
    fs::create_directories(work);
    const int port = testing::freeLoopbackPort();
    ASSERT_GT(port, 0);
    testing::PeerProcess model({"/usr/bin/python3",
                                (fs::path(testing::paths::ownFixtures) / "peers/mock_openai.py").string(),
                                std::to_string(port)},
                               {}, home / "model.log");
    testing::writeFile(codexHome / "config.toml", "model = \"gpt-5-mock\"\nmodel_provider = \"mock\"\n\n"
                                                  "[model_providers.mock]\nname = \"mock\"\n"
                                                  "base_url = \"http://127.0.0.1:" +
                                                      std::to_string(port) +
                                                      "/v1\"\nwire_api = \"responses\"\n"
                                                      "env_key = \"MOCK_API_KEY\"\n");
    ::setenv("CODEX_HOME", codexHome.c_str(), 1);

    testing::AppStateFixture fixture;
    IoThread io;
    const auto client = [&] {
        return CodexAppServerClient::make(
            (*peer / "node_modules/.bin/codex").string(), CodexAppServerClient::appServerArguments(),
            io.context(), fixture.queue,
            environmentWith(
                {{"CODEX_HOME", codexHome.string()}, {"HOME", home.string()}, {"MOCK_API_KEY", "dummy"}}));
    };
    const auto runUntil = [&](auto condition) {
        return testing::runQueueUntil(fixture.queue, condition, 60s);
    };
    /// Sends one request and waits for its answer.
    const auto call = [&](CodexAppServerClient& through, const std::string& method, AnyCodableLike params) {
        std::optional<CodexTrustRPC::Result> answer;
        (void)through.sendRequest(method, std::move(params), 30.0,
                                  [&](CodexTrustRPC::Result result) { answer = std::move(result); });
        EXPECT_TRUE(runUntil([&] { return answer.has_value(); })) << method;
        return answer.value_or(
            std::unexpected(CodexAppServerError::of(CodexAppServerError::Kind::notConnected)));
    };
    const auto handshake = [&](CodexAppServerClient& through) {
        std::optional<CodexTrustRPC::Result> answer;
        (void)through.initializeHandshake("vidav_test", "1", 30.0,
                                          [&](CodexTrustRPC::Result result) { answer = std::move(result); });
        return runUntil([&] { return answer.has_value(); }) && answer->has_value();
    };

    // The second client: starts a thread in the work folder and runs one turn against the stand-in.
    auto starter = client();
    bool turnCompleted = false;
    starter->onMessage = [&](CodexJSONRPCMessage message) {
        if (const auto* note = std::get_if<CodexJSONRPCMessage::Notification>(&message.kind))
            turnCompleted = turnCompleted || note->method == "turn/completed";
    };
    ASSERT_TRUE(starter->start().has_value());
    ASSERT_TRUE(runUntil([&] { return testing::acceptsConnections(static_cast<std::uint16_t>(port)); }));
    ASSERT_TRUE(handshake(*starter));
    const auto started =
        call(*starter, "thread/start",
             AnyCodableLike::object({{"cwd", AnyCodableLike::string(work.string())},
                                     {"approvalPolicy", AnyCodableLike::string("never")},
                                     {"sandbox", AnyCodableLike::string("danger-full-access")}}));
    ASSERT_TRUE(started.has_value());
    const std::string thread = started->member("thread")->member("id")->asString().value_or("");
    ASSERT_FALSE(thread.empty());
    ASSERT_TRUE(
        call(*starter, "turn/start",
             AnyCodableLike::object({{"threadId", AnyCodableLike::string(thread)},
                                     {"input", AnyCodableLike::array({AnyCodableLike::object(
                                                   {{"type", AnyCodableLike::string("text")},
                                                    {"text", AnyCodableLike::string("say hello")}})})}}))
            .has_value());
    ASSERT_TRUE(runUntil([&] { return turnCompleted; })) << testing::readFile(home / "model.log");

    // Our client lists the threads; the card keyed by the thread's id, known from a hook only, is filled.
    auto ours = client();
    ASSERT_TRUE(ours->start().has_value());
    ASSERT_TRUE(handshake(*ours));
    AppState& state = *fixture.state;
    auto& card = fixture.addCard(thread);
    card.source = "codex";
    state.codexAppThreads().setRequesterOverride(ours);
    state.codexAppThreads().runInventoryPoll();
    ASSERT_TRUE(runUntil([&] { return !state.codexAppThreads().inventoryPollActive(); }));
    const SessionSnapshot& filled = state.sessions().at(thread);
    EXPECT_EQ(filled.cwd, work.string());
    ASSERT_TRUE(filled.transcriptPath);
    EXPECT_TRUE(filled.transcriptPath->starts_with((codexHome / "sessions/").string()))
        << *filled.transcriptPath;
    EXPECT_EQ(filled.providerSessionId, thread);
    EXPECT_EQ(state.transcriptChannel().attachedPaths().at(thread), *filled.transcriptPath)
        << "its rollout is followed";
    const std::string rollout = *filled.transcriptPath;

    // Codex archives the thread: the flag in its catalogue, the rollout moved to archived_sessions/.
    ASSERT_TRUE(call(*starter, "thread/archive",
                     AnyCodableLike::object({{"threadId", AnyCodableLike::string(thread)}}))
                    .has_value());
    EXPECT_FALSE(fs::exists(rollout));
    const fs::path archivedRollout = codexHome / "archived_sessions" / fs::path(rollout).filename();
    ASSERT_TRUE(fs::exists(archivedRollout));
    struct stat status {};
    ASSERT_EQ(::stat(archivedRollout.c_str(), &status), 0);
    const TimePoint moved(std::chrono::duration_cast<Duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));

    // The archive pass, as a scan runs it: the live threads, the catalogue's answer, the withdrawal.
    fixture.addCard("codexapp:" + thread).source = "codex";
    const auto archived =
        CodexAppThreadChannel::catalogueArchivedThreads(state.codexAppThreads().catalogueThreadIds());
    ASSERT_EQ(archived, (std::map<std::string, TimePoint>{{thread, moved}}));
    state.codexAppThreads().withdrawCardsArchivedInCatalogue(archived);
    EXPECT_FALSE(state.sessions().contains(thread));
    EXPECT_FALSE(state.sessions().contains("codexapp:" + thread));
    std::vector<std::string> lines;
    for (const auto& line : fixture.logLines)
        if (line.find("codex archive") != std::string::npos)
            lines.push_back(line);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"AppState: codex archive withdrew session=" + thread,
                                        "AppState: codex archive withdrew session=codexapp:" + thread}));
    DiscoveredSession find;
    find.sessionId = thread;
    find.source = "codex";
    find.modifiedAt = moved;
    EXPECT_TRUE(state.codexAppThreads().archiveHoldsBack(find, {}));

    ours->stop();
    starter->stop();
    fixture.state.reset();
    io.stop();
}

} // namespace
} // namespace vidav
