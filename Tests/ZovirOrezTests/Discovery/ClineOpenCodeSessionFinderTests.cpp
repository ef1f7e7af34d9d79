// The finders of the agents with structured stores: Cline's task history and conversation files (no process
// to pair), and OpenCode's SQLite database (built from the tables the real OpenCode creates) paired with real
// stand-in processes at OpenCode's executable path.
#include "ZovirOrez/Discovery/ClineSessionFinder.h"
#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"
#include "ZovirOrez/Discovery/OpenCodeSessionFinder.h"

#include "../Transcripts/OpenCodeTestDatabase.h"
#include "SessionFinderTestKit.h"

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace finderkit;

fs::path clineRoot() {
    return testHome() / ".config/Code/User/globalStorage/saoudrizwan.claude-dev";
}

std::int64_t clineMilliseconds(TimePoint at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

fs::path clineConversation(const std::string& id) {
    return clineRoot() / "tasks" / id / "api_conversation_history.json";
}

class ClineSessionFinderTest : public ::testing::Test {};

TEST_F(ClineSessionFinderTest, OnlyTheNewestTaskByTsCountsWhileItChangedLessThanTenMinutesAgo) {
    const TimePoint now = wholeSecondNow();
    writeStoreFile(
        clineRoot() / "state/taskHistory.json",
        R"([{"id":"older","ts":)" + std::to_string(clineMilliseconds(now - 1h)) +
            R"(},{"id":"newest","ts":)" + std::to_string(clineMilliseconds(now - 30min)) +
            R"(,"modelId":"claude-sonnet-4","cwdOnTaskInitialization":"/w/cline"},{"id":"tied","ts":)" +
            std::to_string(clineMilliseconds(now - 30min)) + "}]");
    placeFile(
        clineConversation("newest"),
        R"([{"role":"user","content":[{"type":"text","text":"go"}]},{"role":"assistant","content":"done"}])",
        now - 599s);
    // Changed more recently on disk, but not the newest by "ts": never considered.
    placeFile(clineConversation("older"), "[]", now - 1s);

    auto found = ClineSessionFinder::findActiveClineSessions(clineRoot().string(), now);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sessionId, "newest");
    EXPECT_EQ(found[0].cwd, "/w/cline");
    EXPECT_EQ(found[0].model, "claude-sonnet-4");
    EXPECT_EQ(found[0].modifiedAt, now - 599s);
    EXPECT_EQ(found[0].pid, std::nullopt);
    EXPECT_EQ(found[0].source, "cline");
    ASSERT_EQ(found[0].recentMessages.size(), 2u);
    EXPECT_EQ(found[0].recentMessages[1].text, "done");

    setModifiedAt(clineConversation("newest"), now - 600s);
    EXPECT_TRUE(ClineSessionFinder::findActiveClineSessions(clineRoot().string(), now).empty());
}

TEST_F(ClineSessionFinderTest, WithoutAConversationFileTheTaskTsDatesIt) {
    const TimePoint now = wholeSecondNow();
    struct Case {
        const char* name;
        std::string history;
        bool found;
    };
    const std::string recent = std::to_string(clineMilliseconds(now - 100s));
    const std::string stale = std::to_string(clineMilliseconds(now - 600s));
    const Case cases[] = {
        {"a recent ts", R"([{"id":"t","ts":)" + recent + "}]", true},
        {"a stale ts", R"([{"id":"t","ts":)" + stale + "}]", false},
        {"no ts", R"([{"id":"t"}])", false},
        {"a ts that is no number", R"([{"id":"t","ts":")" + recent + "\"}]", false},
        {"no id", R"([{"ts":)" + recent + "}]", false},
        {"an id with a slash", R"([{"id":"../t","ts":)" + recent + "}]", false},
        {"the id \"..\"", R"([{"id":"..","ts":)" + recent + "}]", false},
        {"the id \".\"", R"([{"id":".","ts":)" + recent + "}]", false},
        {"an element that is no object", R"([{"id":"t","ts":)" + recent + "},1]", false},
        {"no array", R"({"id":"t","ts":)" + recent + "}", false},
        {"an empty history", "[]", false},
    };
    for (const Case& test : cases) {
        writeStoreFile(clineRoot() / "state/taskHistory.json", test.history);
        const auto found = ClineSessionFinder::findActiveClineSessions(clineRoot().string(), now);
        EXPECT_EQ(found.size(), test.found ? 1u : 0u) << test.name;
        if (!found.empty()) {
            EXPECT_EQ(found[0].modifiedAt, now - 100s) << test.name;
        }
    }
    // A task folder that escapes "tasks/" would be dated by whatever lies there.
    placeFile(clineRoot() / "tasks/api_conversation_history.json", "[]", now);
    writeStoreFile(clineRoot() / "state/taskHistory.json", R"([{"id":".","ts":)" + stale + "}]");
    EXPECT_TRUE(ClineSessionFinder::findActiveClineSessions(clineRoot().string(), now).empty());
}

TEST_F(ClineSessionFinderTest, TheConversationGivesItsLastTenLinesInOrder) {
    std::string conversation = "[";
    std::vector<std::string> expected;
    for (int turn = 1; turn <= 15; ++turn) {
        conversation += R"({"role":"user","content":"u)" + std::to_string(turn) + R"("},)";
        conversation += R"({"role":"system","content":"noise"},{},{"role":3,"content":"x"},)";
        conversation +=
            R"({"role":"assistant","content":[{"type":"text","text":"a)" + std::to_string(turn) + R"("}]},)";
        if (turn > 10) {
            expected.push_back("u" + std::to_string(turn));
            expected.push_back("a" + std::to_string(turn));
        }
    }
    conversation += R"({"role":"assistant","content":[]}])";
    const fs::path path = testHome() / "conversation.json";
    writeStoreFile(path, conversation);
    const TranscriptRows read = ClineSessionFinder::readRecentFromClineHistory(path.string(), "m");
    EXPECT_EQ(read.model, "m");
    std::vector<std::string> texts;
    for (const ChatMessage& row : read.rows)
        texts.push_back(row.text);
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(read.rows.front().isUser);

    writeStoreFile(path, R"({"role":"user"})");
    EXPECT_TRUE(ClineSessionFinder::readRecentFromClineHistory(path.string(), std::nullopt).rows.empty());
}

/// opencode.db under the home, made with the tables the real OpenCode creates.
class OpenCodeSessionFinderTest : public ::testing::Test, protected OpenCodeTestDatabase {
protected:
    void SetUp() override { openOpenCodeDatabase(); }
    void TearDown() override { closeOpenCodeDatabase(); }

    /// A session with one message naming the model "model-<id>".
    void addSession(const std::string& id, const std::string& directory, std::int64_t updated,
                    const char* archived = "NULL") {
        session(id, directory, updated, archived);
        message("m-" + id, id, 1, R"({"role":"assistant","modelID":"model-)" + id + R"("})");
    }

    /// The descriptors of this process open on the database.
    static int openDatabaseHandles() {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const fs::path target = fs::read_symlink(entry.path(), error);
            if (!error && target.string().starts_with(OpenCodeFactorySessions::openCodeDatabasePath()))
                ++count;
        }
        return count;
    }
};

TEST_F(OpenCodeSessionFinderTest, EachProcessGetsTheNewestLiveSessionOfItsFolderOnce) {
    const TimePoint start = wholeSecondNow() - 1min;
    const std::int64_t startMs = clineMilliseconds(start);
    const std::string cwd = workFolder("open code");
    const std::string other = workFolder("other");
    addSession("archived", cwd, startMs + 50'000, "1");
    addSession("older", cwd, startMs + 20'000);
    addSession("newest", cwd, startMs + 30'000);
    // Updated at 11:59:49.999 for a start at 12:00:00: an earlier process's session.
    addSession("early", other, startMs - 10'001);
    addSession("edge", other, startMs - 10'000);
    const auto first = startAgent(openCodeLook, cwd);
    const auto second = startAgent(openCodeLook, cwd);
    const auto inOther = startAgent(openCodeLook, other);
    const int handlesBefore = openDatabaseHandles();
    {
        StoreReadWatch watch(fs::path(OpenCodeFactorySessions::openCodeDatabasePath()).parent_path());
        EXPECT_TRUE(
            OpenCodeSessionFinder::findActiveOpenCodeSessions(ProcessLookup::Pids{::getpid()}).empty());
        EXPECT_FALSE(watch.touched()) << "no OpenCode process: the database is not opened";
    }

    const auto found = OpenCodeSessionFinder::findActiveOpenCodeSessions(
        ProcessLookup::Pids{first->pid(), second->pid(), inOther->pid(), ::getpid()},
        inputsAt(start + 1min, 1min));
    EXPECT_EQ(openDatabaseHandles(), handlesBefore) << "the connection is closed";
    ASSERT_EQ(sessionIds(found), (std::vector<std::string>{"newest", "edge"}));
    EXPECT_EQ(found[0].pid, first->pid()) << "the second process of the folder gets nothing";
    EXPECT_EQ(found[0].model, "model-newest");
    EXPECT_EQ(found[0].source, "opencode");
    EXPECT_EQ(found[0].modifiedAt, TimePoint(std::chrono::milliseconds(startMs + 30'000)));
    EXPECT_EQ(found[1].modifiedAt, TimePoint(std::chrono::milliseconds(startMs - 10'000)));

    // The threshold is the start in milliseconds less 10,000: one millisecond earlier is passed over.
    run("DELETE FROM session WHERE id = 'edge';");
    EXPECT_EQ(sessionIds(OpenCodeSessionFinder::findActiveOpenCodeSessions(
                  ProcessLookup::Pids{inOther->pid()}, inputsAt(start + 1min, 1min))),
              std::vector<std::string>{});
    // Without a start time every live session of the folder counts.
    EXPECT_EQ(sessionIds(OpenCodeSessionFinder::findActiveOpenCodeSessions(
                  ProcessLookup::Pids{inOther->pid()}, inputsAt(start + 1min, std::nullopt))),
              std::vector<std::string>{"early"});
    EXPECT_EQ(openDatabaseHandles(), handlesBefore);
}

} // namespace
} // namespace vidav::testing
