// The built application follows a card's transcript: the real bridge names the transcript in the session's
// first hook event, the test writes the real Claude Code transcript into it line by line, and the sessions
// file the application writes at its end holds the turn's prompt and reply.
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;

class TranscriptEndToEnd : public ::testing::Test {
protected:
    TranscriptEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~TranscriptEndToEnd() override { ::unlink(SocketPath::path().c_str()); }

    /// The recorded payload with its transcript path pointing at `transcript`, sent through the real bridge.
    static void bridgeWithTranscript(const std::string& name, const fs::path& transcript) {
        auto payload = parseJSON(testing::readFile(testing::sharedFixture("claude-code/bash-turn/" + name)));
        ASSERT_TRUE(payload.has_value()) << name;
        (*payload)["transcript_path"] = transcript.string();
        testing::BridgeChild child({"--source", "claude"}, compactJSON(*payload));
        ASSERT_TRUE(testing::waitFor([&] { return child.exited(); })) << name;
        EXPECT_EQ(child.exitStatus(), 0) << name;
    }

    std::optional<PersistedSession> savedSession() const {
        const fs::path file = home.path() / ".vidav" / SessionPersistence::fileName;
        if (!fs::exists(file))
            return std::nullopt;
        const auto records = SessionPersistence::decodeRecords(testing::readFile(file));
        if (!records || records->size() != 1)
            return std::nullopt;
        return records->front();
    }

    testing::TemporaryDirectory home{"vidav-app-transcript"};
};

TEST_F(TranscriptEndToEnd, ATranscriptWrittenAfterTheFirstEventReachesTheSavedCard) {
    const fs::path transcript =
        home.path() / ".claude/projects/-home-dev-project/4433de9e-3fd4-4ce7-a3e6-034553ca1efe.jsonl";
    fs::create_directories(transcript.parent_path());
    testing::writeFile(transcript, "");

    testing::AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(testing::waitFor(testing::socketPresent)) << app.report();
    bridgeWithTranscript("01-SessionStart.json", transcript);

    std::istringstream fixture(
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl")));
    for (std::string line; std::getline(fixture, line);) {
        std::ofstream out(transcript, std::ios::app | std::ios::binary);
        out << line << '\n';
    }
    // A later event of the turn arms the save; the saved card shows when the transcript's reply has landed.
    // The event itself carries neither the prompt nor the reply.
    bridgeWithTranscript("04-PostToolUse.json", transcript);
    ASSERT_TRUE(testing::waitFor([&] {
        const auto saved = savedSession();
        return saved && saved->lastAssistantMessage == "Done: the command ran.";
    })) << app.output();

    app.signal(SIGTERM);
    ASSERT_EQ(app.waitForExit(), 0) << app.output();
    const auto saved = savedSession();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->sessionId, "4433de9e-3fd4-4ce7-a3e6-034553ca1efe");
    EXPECT_EQ(saved->lastUserPrompt, "say hello using bash");
    EXPECT_EQ(saved->lastAssistantMessage, "Done: the command ran.");
}

} // namespace
} // namespace vidav
