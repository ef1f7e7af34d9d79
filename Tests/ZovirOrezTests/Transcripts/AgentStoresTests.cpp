// The one-shot readers of the other agents' own stores (Gemini, Copilot, Cursor, Qoder, CodeBuddy, OpenCode,
// Factory droid), each over real files in a home of the test's own.
#include "OpenCodeTestDatabase.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/CopilotSessionStore.h"
#include "ZovirOrez/Transcripts/CursorTranscripts.h"
#include "ZovirOrez/Transcripts/GeminiSessionStore.h"
#include "ZovirOrez/Transcripts/QoderCodeBuddyTranscripts.h"
#include "ZovirOrez/Transcripts/StoreReads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::writeFile;

const TimePoint storeNoon = *parseISO8601("2026-12-17T12:00:00Z");

void setStoreFileTime(const fs::path& path, TimePoint time) {
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

/// Writes `contents` at `path` (making its folders) last modified at `time`.
void writeStoreFile(const fs::path& path, std::string_view contents, TimePoint time = storeNoon) {
    fs::create_directories(path.parent_path());
    writeFile(path, contents);
    setStoreFileTime(path, time);
}

std::string storeFixture(const std::string& relative) {
    return readFile(fs::path(testing::paths::ownFixtures) / relative);
}

std::vector<std::string> storeRowTexts(const std::vector<ChatMessage>& rows) {
    std::vector<std::string> texts;
    for (const ChatMessage& row : rows)
        texts.push_back((row.isUser ? "u:" : "a:") + row.text);
    return texts;
}

/// Every reader runs under a home of its own.
class AgentStoresTest : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    fs::path homePath() const { return home.path(); }

    testing::TemporaryDirectory home{"vidav-stores"};
};

TEST(StoreReadsTest, TextOfAContentValue) {
    const struct {
        const char* content;
        std::optional<std::string> text;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("")", std::nullopt},
        {R"([{"type":"tool_use"},{"text":"second"}])", "second"},
        {R"([{"output":{"text":"from output"}}])", "from output"},
        {R"([{"text":""}])", std::nullopt},
        {R"(["a string",{"text":"object"}])", std::nullopt},
        {R"([])", std::nullopt},
        {R"(42)", std::nullopt},
        {R"({"text":"an object alone"})", std::nullopt},
    };
    for (const auto& each : cases) {
        const auto content = parseJSON(each.content);
        ASSERT_TRUE(content) << each.content;
        EXPECT_EQ(StoreReads::extractTextContent(&*content), each.text) << each.content;
    }
    EXPECT_EQ(StoreReads::extractTextContent(nullptr), std::nullopt);
}

// ---- Gemini ----

TEST_F(AgentStoresTest, GeminiProjectFolderComesFromTheMapElseFromProjectRoot) {
    const fs::path tmp = homePath() / ".gemini/tmp";
    writeStoreFile(tmp / "aaa/.project_root", "/w/proj\n");
    writeStoreFile(tmp / "bbb/.project_root", "/w/proj\n");
    writeStoreFile(tmp / "mapped/.project_root", "/elsewhere");
    const auto listedFirst = [&] {
        for (const auto& entry : fs::directory_iterator(tmp))
            if (entry.path().filename() != "mapped")
                return entry.path().filename().string();
        return std::string();
    }();
    EXPECT_EQ(GeminiSessionStore::findProjectDirectory("/w/proj", tmp, {}), listedFirst);
    EXPECT_EQ(GeminiSessionStore::findProjectDirectory("/w/proj", tmp, {{"/w/proj", "mapped"}}), "mapped");
    EXPECT_EQ(GeminiSessionStore::findProjectDirectory("/w/proj", tmp, {{"/w/proj", "gone"}}), listedFirst);
    EXPECT_EQ(GeminiSessionStore::findProjectDirectory("/w/other", tmp, {}), std::nullopt);

    writeStoreFile(homePath() / ".gemini/projects.json", R"({"projects":{"/w/proj":"mapped","/w/x":"x"}})");
    EXPECT_EQ(GeminiSessionStore::readProjectsMap(GeminiSessionStore::projectsPath()).at("/w/proj"),
              "mapped");
    writeStoreFile(homePath() / ".gemini/projects.json", R"({"projects":{"/w/proj":"mapped","/w/x":7}})");
    EXPECT_TRUE(GeminiSessionStore::readProjectsMap(GeminiSessionStore::projectsPath()).empty());
}

TEST_F(AgentStoresTest, GeminiTakesTheNewestChatModifiedNoEarlierThanTenSecondsBeforeTheStart) {
    const fs::path chats = homePath() / ".gemini/tmp/p/chats";
    const TimePoint ten = *parseISO8601("2026-12-17T10:00:00Z");
    writeStoreFile(chats / "session-1.json", "{}", ten);
    writeStoreFile(chats / "session-2.json", "{}", ten + 5min);
    writeStoreFile(chats / "session-3.jsonl", "{}", ten + 6min);
    writeStoreFile(chats / "chat-1.json", "{}", ten + 6min);
    const struct {
        std::optional<TimePoint> start;
        std::optional<std::string> chosen;
    } cases[] = {
        {std::nullopt, "session-2.json"},
        {ten + 5min + 5s, "session-2.json"},
        {ten + 5min + 11s, std::nullopt},
    };
    for (const auto& each : cases) {
        const auto found = GeminiSessionStore::findMostRecentSession(chats, each.start);
        EXPECT_EQ(found ? std::optional(fs::path(found->path).filename().string()) : std::nullopt,
                  each.chosen);
    }
}

TEST_F(AgentStoresTest, GeminiConversationGivesItsModelAndTheLastTenMessagesWithText) {
    const fs::path chats = homePath() / ".gemini/tmp/p/chats";
    writeStoreFile(chats / "session-a.json", storeFixture("gemini/session-2026-12-17T10-05-abc.json"));
    const auto read = GeminiSessionStore::readRecent((chats / "session-a.json").string());
    EXPECT_EQ(read.sessionId, "9a3f0c1e-5b7d-4d2a-8e61-0c2b7f4e9d10");
    EXPECT_EQ(read.model, "gemini-2.5-pro");
    EXPECT_EQ(
        storeRowTexts(read.messages),
        (std::vector<std::string>{"u:list the files", "a:Here are the files: a.txt, b.txt.", "u:thanks"}));

    std::string many = R"({"messages":[)";
    for (int index = 0; index < 25; ++index)
        many +=
            std::string(index ? "," : "") + R"({"type":"user","content":"m)" + std::to_string(index) + "\"}";
    writeStoreFile(chats / "session-b.json", many + R"(,{"type":"user","content":[]}]})");
    const auto manyRead = GeminiSessionStore::readRecent((chats / "session-b.json").string());
    EXPECT_EQ(manyRead.sessionId, "session-b");
    EXPECT_EQ(manyRead.model, std::nullopt);
    ASSERT_EQ(manyRead.messages.size(), 10u);
    EXPECT_EQ(manyRead.messages.front().text, "m15");

    writeStoreFile(chats / "session-d.json",
                   R"({"model":"m","messages":[{"type":"user","content":"hi"},"stray"]})");
    const auto stray = GeminiSessionStore::readRecent((chats / "session-d.json").string());
    EXPECT_EQ(stray.model, "m");
    EXPECT_TRUE(stray.messages.empty());

    writeStoreFile(chats / "session-c.json", "[1,2]");
    const auto list = GeminiSessionStore::readRecent((chats / "session-c.json").string());
    EXPECT_EQ(list.sessionId, "session-c");
    EXPECT_TRUE(list.messages.empty());
}

TEST_F(AgentStoresTest, GeminiModelOfAWorkingDirectoryGoesThroughTheMapAndTheNewestChat) {
    writeStoreFile(homePath() / ".gemini/projects.json", R"({"projects":{"/w/proj":"p1"}})");
    writeStoreFile(homePath() / ".gemini/tmp/p1/chats/session-1.json", R"({"model":"gemini-old"})",
                   storeNoon - 1h);
    writeStoreFile(homePath() / ".gemini/tmp/p1/chats/session-2.json", R"({"model":"gemini-new"})");
    EXPECT_EQ(GeminiSessionStore::readModelFromStore("/w/proj", std::nullopt), "gemini-new");
    EXPECT_EQ(GeminiSessionStore::readModelFromStore("/w/proj", storeNoon + 1min), std::nullopt);
    EXPECT_EQ(GeminiSessionStore::readModelFromStore(std::nullopt, std::nullopt), std::nullopt);
}

// ---- Copilot ----

std::string copilotStart(const std::string& cwd) {
    return R"({"type":"session.start","data":{"context":{"cwd":")" + cwd + "\"}}}\n";
}

TEST_F(AgentStoresTest, CopilotLooksAtTheFiftyNewestLogsNewestFirst) {
    const fs::path base = homePath() / ".copilot/session-state";
    for (int index = 0; index < 60; ++index)
        writeStoreFile(base / ("s" + std::to_string(index)) / "events.jsonl",
                       copilotStart(index == 5 ? "/w/late" : "/w/all") + R"({"type":"x","data":{"model":"m)" +
                           std::to_string(index) + "\"}}\n",
                       storeNoon - std::chrono::minutes(index));
    // s54 is the 55th newest: out of reach.
    writeStoreFile(base / "s54/events.jsonl", copilotStart("/w/only55"), storeNoon - 54min);
    const auto newest = CopilotSessionStore::findRecentSession(base, "/w/all", std::nullopt);
    ASSERT_TRUE(newest);
    EXPECT_EQ(fs::path(newest->path).parent_path().filename(), "s0");
    EXPECT_EQ(CopilotSessionStore::findRecentSession(base, "/w/only55", std::nullopt), std::nullopt);
    EXPECT_EQ(CopilotSessionStore::readModelFromStore("/w/late", std::nullopt), "m5");
    // s5 was last modified at 11:55: a start 10 s later still takes it, 11 s later passes over it and every
    // older log.
    EXPECT_EQ(CopilotSessionStore::readModelFromStore("/w/late", storeNoon - 5min + 10s), "m5");
    EXPECT_EQ(CopilotSessionStore::readModelFromStore("/w/late", storeNoon - 5min + 11s), std::nullopt);
}

TEST_F(AgentStoresTest, CopilotLogBelongsToTheDirectoryNamedInItsFirst32KiB) {
    const fs::path log = homePath() / "log.jsonl";
    const std::string hook = R"({"type":"hook.start","data":{"input":{"cwd":"/w/p"}}})"
                             "\n";
    const struct {
        const char* name;
        std::string text;
        bool matches;
    } cases[] = {
        {"fixture", storeFixture("copilot/events.jsonl"), false},
        {"start", copilotStart("/w/p"), true},
        {"start with a slash", copilotStart("/w/p/"), false},
        {"hook after another start", copilotStart("/w/other") + hook, true},
        {"hook past the head", copilotStart("/w/other") + std::string(33'000, ' ') + "\n" + hook, false},
        // The head ends inside "é": the character is dropped and the line before it still reads.
        {"head cut inside a character",
         copilotStart("/w/p") + std::string(32'767 - copilotStart("/w/p").size(), 'x') + "\xC3\xA9", true},
    };
    for (const auto& each : cases) {
        writeStoreFile(log, each.text);
        EXPECT_EQ(CopilotSessionStore::sessionMatchesCwd(log, "/w/p"), each.matches) << each.name;
    }
    writeStoreFile(log, storeFixture("copilot/events.jsonl"));
    EXPECT_TRUE(CopilotSessionStore::sessionMatchesCwd(log, "/home/dev/proj"));
}

TEST_F(AgentStoresTest, CopilotModelIsTheFirstInTheWindowAndLinesMergeByEvent) {
    const fs::path log = homePath() / "events.jsonl";
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> model;
    } cases[] = {
        {"fixture: metrics by their last sorted key", storeFixture("copilot/events.jsonl"), "gpt-5-mini"},
        {"current model first",
         R"({"type":"a","data":{"currentModel":"one","model":"x"}})"
         "\n"
         R"({"type":"b","data":{"currentModel":"two"}})"
         "\n",
         "one"},
        {"empty metrics pass on",
         R"({"type":"a","data":{"modelMetrics":{}}})"
         "\n"
         R"({"type":"b","data":{"model":"later"}})"
         "\n",
         "later"},
        {"empty log", "", std::nullopt},
    };
    for (const auto& each : cases) {
        writeStoreFile(log, each.text);
        EXPECT_EQ(CopilotSessionStore::readRecent(log).model, each.model) << each.name;
    }
    writeStoreFile(log, storeFixture("copilot/events.jsonl"));
    EXPECT_EQ(storeRowTexts(CopilotSessionStore::readRecent(log).rows),
              (std::vector<std::string>{"u:fix the test", "a:The test now passes."}));

    std::string lines;
    for (int index = 0; index < 15; ++index)
        lines += R"({"type":"user.message","data":{"content":"u)" + std::to_string(index) + "\"}}\n" +
                 (index % 5 == 4 ? R"({"type":"assistant.message","data":{"content":"a)" +
                                       std::to_string(index) + "\"}}\n"
                                 : std::string());
    writeStoreFile(log, lines);
    const auto texts = storeRowTexts(CopilotSessionStore::readRecent(log).rows);
    EXPECT_EQ(texts, (std::vector<std::string>{"u:u7", "u:u8", "u:u9", "a:a9", "u:u10", "u:u11", "u:u12",
                                               "u:u13", "u:u14", "a:a14"}));
}

TEST_F(AgentStoresTest, CopilotWindowStartingInsideACharacterStillReads) {
    const fs::path log = homePath() / "events.jsonl";
    // The last 256 KiB begin on the second byte of "é".
    const std::string ending = R"({"type":"a","data":{"model":"tail-model"}})"
                               "\n";
    std::string text =
        "\xC3\xA9" + std::string(StoreReads::rowWindow - 2 - ending.size(), 'x') + "\n" + ending;
    text.insert(0, "{}\n");
    writeStoreFile(log, text);
    EXPECT_EQ(CopilotSessionStore::readRecent(log).model, "tail-model");
}

// ---- Cursor ----

TEST_F(AgentStoresTest, CursorFolderDropsOneLeadingDash) {
    EXPECT_EQ(CursorTranscripts::transcriptsDir("/Users/dev/my web.app"),
              (homePath() / ".cursor/projects/Users-dev-my-web.app/agent-transcripts").string());
    EXPECT_EQ(CursorTranscripts::transcriptsDir("/x/\xC3\xA9\xC3\xA9"),
              (homePath() / ".cursor/projects/x---/agent-transcripts").string());
}

TEST_F(AgentStoresTest, CursorTakesTheNewestTranscriptOneLevelDown) {
    const fs::path dir = homePath() / "agent-transcripts";
    writeStoreFile(dir / "plain.jsonl", "{}", storeNoon + 1h); // directly inside: not a transcript
    writeStoreFile(dir / "a/deep/x.jsonl", "{}", storeNoon + 1h);
    writeStoreFile(dir / "a/one.jsonl", "{}");
    writeStoreFile(dir / "b/two.jsonl", "{}");
    std::string first;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_directory()) {
            first = entry.path().filename().string();
            break;
        }
    const auto tie = CursorTranscripts::findMostRecentTranscript(dir, std::nullopt);
    ASSERT_TRUE(tie);
    EXPECT_EQ(fs::path(tie->path).parent_path().filename(), first);

    writeStoreFile(dir / "b/two.jsonl", "{}", storeNoon - 9s);
    writeStoreFile(dir / "a/one.jsonl", "{}", storeNoon - 11s);
    const auto recent = CursorTranscripts::findMostRecentTranscript(dir, storeNoon);
    ASSERT_TRUE(recent);
    EXPECT_EQ(fs::path(recent->path).filename(), "two.jsonl");
    writeStoreFile(dir / "b/two.jsonl", "{}", storeNoon - 11s);
    EXPECT_EQ(CursorTranscripts::findMostRecentTranscript(dir, storeNoon), std::nullopt);
    EXPECT_EQ(CursorTranscripts::findMostRecentTranscript((dir / "none").string(), std::nullopt),
              std::nullopt);
}

TEST_F(AgentStoresTest, CursorRowsComeFromUserAndAssistantLinesWithText) {
    const fs::path path = homePath() / "t.jsonl";
    writeStoreFile(path, storeFixture("cursor/transcript.jsonl"));
    const auto read = CursorTranscripts::readRecent(path);
    EXPECT_EQ(read.model, std::nullopt);
    EXPECT_EQ(storeRowTexts(read.rows),
              (std::vector<std::string>{"u:<user_query>\nrename the function\n</user_query>",
                                        "a:I'll rename it.", "a:Renamed in two files."}));

    // A window that starts inside a character and inside a line: both cut pieces are passed over.
    const std::string ending = R"({"role":"user","message":{"content":"last"}})"
                               "\n";
    writeStoreFile(path, "\xE6\x97\xA5" + std::string(StoreReads::rowWindow - ending.size() - 3, 'x') + "\n" +
                             ending);
    EXPECT_EQ(storeRowTexts(CursorTranscripts::readRecent(path).rows), (std::vector<std::string>{"u:last"}));

    writeStoreFile(homePath() / ".cursor/projects/w-p/agent-transcripts/s/id.jsonl",
                   R"({"role":"assistant","message":{"content":"hi","model":"m"}})"
                   "\n");
    EXPECT_EQ(CursorTranscripts::readModelFromStore("/w/p", std::nullopt), std::nullopt);
    EXPECT_EQ(CursorTranscripts::readModelFromStore(std::nullopt, std::nullopt), std::nullopt);
}

// ---- Qoder and CodeBuddy ----

TEST(QoderCodeBuddyTranscriptsTest, QoderTurnEndsAreHooksOrRepliesWithText) {
    const auto at = [](const char* stamp) { return parseISO8601(stamp); };
    const struct {
        const char* name;
        std::string text;
        std::optional<TimePoint> latest;
    } cases[] = {
        {"fixture: the Stop hook", storeFixture("qoder/transcript.jsonl"), at("2026-12-17T10:00:06Z")},
        {"hook name when no hook event",
         R"({"type":"progress","timestamp":"2026-12-17T10:00:00Z","data":{"hookName":"SessionEnd"}})",
         at("2026-12-17T10:00:00Z")},
        {"pre-tool hook",
         R"({"type":"progress","timestamp":"2026-12-17T10:00:00Z","data":{"hookEvent":"PreToolUse"}})",
         std::nullopt},
        {"reply with only tool calls",
         R"({"type":"assistant","timestamp":"2026-12-17T10:00:00Z","message":{"role":"assistant","content":[{"type":"tool_use"}]}})",
         std::nullopt},
        {"number timestamp", R"({"type":"progress","timestamp":1765965600,"data":{"hookEvent":"Stop"}})",
         std::nullopt},
        {"date without a time", R"({"type":"progress","timestamp":"2026-12-17","data":{"hookEvent":"Stop"}})",
         std::nullopt},
        {"latest whatever the order",
         R"({"type":"progress","timestamp":"2026-12-17T10:00:09.5Z","data":{"hookEvent":"Stop"}})"
         "\n"
         R"({"type":"progress","timestamp":"2026-12-17T10:00:01Z","data":{"hookEvent":"Stop"}})",
         at("2026-12-17T10:00:09.5Z")},
        {"fragments only", "\"}}\n{\"type", std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(QoderCodeBuddyTranscripts::qoderLatestTerminalTurnTimestamp(each.text), each.latest)
            << each.name;
}

TEST(QoderCodeBuddyTranscriptsTest, CodeBuddyTurnEndsAreCompletedRepliesWithMillisecondTimes) {
    const struct {
        const char* name;
        std::string text;
        std::optional<TimePoint> latest;
    } cases[] = {
        {"fixture", storeFixture("codebuddy/transcript.jsonl"),
         TimePoint(std::chrono::milliseconds(1765965609500))},
        {"milliseconds",
         R"({"type":"message","role":"assistant","status":"completed","timestamp":1500,"content":"ok"})",
         TimePoint(std::chrono::milliseconds(1500))},
        {"string time",
         R"({"type":"message","role":"assistant","status":"completed","timestamp":"1500","content":"ok"})",
         std::nullopt},
        {"not completed",
         R"({"type":"message","role":"assistant","status":"in_progress","timestamp":1500,"content":"ok"})",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(QoderCodeBuddyTranscripts::codeBuddyLatestTerminalTurnTimestamp(each.text), each.latest)
            << each.name;
}

TEST_F(AgentStoresTest, CodeBuddyRowsTakeTheFirstNonEmptyModelOfARecordWithText) {
    const fs::path path = homePath() / "c.jsonl";
    writeStoreFile(path, storeFixture("codebuddy/transcript.jsonl"));
    const auto read = QoderCodeBuddyTranscripts::readRecentFromCodeBuddy(path);
    EXPECT_EQ(read.model, "hunyuan-t1");
    EXPECT_EQ(storeRowTexts(read.rows),
              (std::vector<std::string>{"u:add a README", "a:Writing it.", "a:README added."}));
    writeStoreFile(path, R"({"type":"message","role":"user","content":[],"providerData":{"model":"no-text"}})"
                         "\n");
    EXPECT_EQ(QoderCodeBuddyTranscripts::readRecentFromCodeBuddy(path).model, std::nullopt);
}

// ---- Factory ----

TEST_F(AgentStoresTest, FactorySettingsSitBesideTheTranscriptByItsSuffixOnly) {
    const fs::path folder = homePath() / ".factory/sessions/-w-x.jsonl";
    const fs::path transcript = folder / "s1.jsonl";
    EXPECT_EQ(OpenCodeFactorySessions::factorySettingsPath(transcript.string()),
              (folder / "s1.settings.json").string());
    writeStoreFile(transcript, R"({"type":"user","message":{"role":"user","content":"go"}})"
                               "\n");
    writeStoreFile(folder / "s1.settings.json", storeFixture("factory/session.settings.json"));
    const auto read = OpenCodeFactorySessions::readRecentFromFactoryTranscript(transcript.string());
    EXPECT_EQ(read.model, "claude-opus-4-1");
    EXPECT_EQ(storeRowTexts(read.rows), (std::vector<std::string>{"u:go"}));
    writeStoreFile(folder / "s1.settings.json", R"({"model":""})");
    EXPECT_EQ(OpenCodeFactorySessions::readRecentFromFactoryTranscript(transcript.string()).model,
              std::nullopt);
    EXPECT_EQ(OpenCodeFactorySessions::readRecentFromFactoryTranscript(transcript.string()).rows.size(), 1u);
}

TEST_F(AgentStoresTest, AFactoryCustomModelIsNamedAsDroidShowsIt) {
    const fs::path folder = homePath() / ".factory/sessions/-w";
    const fs::path transcript = folder / "s2.jsonl";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"custom:mock-0", "mock"},        {"custom:my-model-12", "my-model"},
        {"custom:mock", "custom:mock"},   {"custom:-0", "custom:-0"},
        {"custom:mock-", "custom:mock-"}, {"custom:mock-1a", "custom:mock-1a"},
        {"gpt-5.6-sol", "gpt-5.6-sol"},
    };
    for (const auto& [model, shown] : cases) {
        writeStoreFile(folder / "s2.settings.json", R"({"model":")" + model + R"("})");
        EXPECT_EQ(OpenCodeFactorySessions::readFactorySessionModel(transcript.string()), shown) << model;
    }
}

// ---- OpenCode ----

/// opencode.db in the test's home, written through a connection of the test's own.
class OpenCodeStoreTest : public AgentStoresTest, protected testing::OpenCodeTestDatabase {
protected:
    void SetUp() override {
        AgentStoresTest::SetUp();
        openOpenCodeDatabase();
    }
    void TearDown() override {
        closeOpenCodeDatabase();
        AgentStoresTest::TearDown();
    }
};

TEST_F(OpenCodeStoreTest, SessionIsTheNewestUnarchivedOneOfTheDirectoryUpdatedAroundTheStart) {
    const std::int64_t start = milliseconds(storeNoon);
    session("archived", "/w/p", start + 5000, "1");
    message("ma", "archived", 1, R"({"role":"assistant","modelID":"archived-model"})");
    session("nine", "/w/p", start - 9000);
    message("m9", "nine", 1, R"({"role":"assistant","modelID":"nine-model"})");
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore("/w/p", storeNoon), "nine-model");
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore("/w/p", storeNoon + 2s), std::nullopt);
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore("/w/p", std::nullopt), "nine-model");
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore(std::nullopt, std::nullopt), std::nullopt);

    // A session of another folder whose message was made in this one.
    session("moved", "/w/elsewhere", start + 1000);
    message("mm", "moved", 1, R"({"role":"user","path":{"cwd":"/w/p"},"model":{"modelID":"nested"}})");
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore("/w/p", storeNoon), "nested");
}

TEST_F(OpenCodeStoreTest, ModelIsTheNewestMessagesAndRowsTheNewestTextPartPerMessage) {
    session("s", "/w/p", 100);
    message("m1", "s", 1, R"({"role":"user","modelID":"old"})");
    message("m2", "s", 2, R"({"role":"assistant","modelID":7,"model":{"modelID":"nested-new"}})");
    part("p1", "m1", "s", 10, R"({"type":"text","text":"first words"})");
    part("p2", "m1", "s", 11, R"({"type":"text","text":"last words"})");
    part("p3", "m1", "s", 12, R"({"type":"text","text":""})");
    part("p4", "m2", "s", 20, R"({"type":"text","text":"reply"})");
    part("p5", "m2", "s", 21, R"({"type":"tool","text":"not text"})");
    message("m3", "s", 0, R"({"role":"system"})");
    part("p6", "m3", "s", 30, R"({"type":"text","text":"system words"})");
    const auto read = OpenCodeFactorySessions::readRecentFromOpenCodeSession(db, "s");
    EXPECT_EQ(read.model, "nested-new");
    EXPECT_EQ(storeRowTexts(read.rows), (std::vector<std::string>{"u:last words", "a:reply"}));

    message("m4", "s", 3, R"({"role":"assistant","modelID":""})");
    EXPECT_EQ(OpenCodeFactorySessions::readRecentFromOpenCodeSession(db, "s").model, "");

    for (int index = 0; index < 30; ++index) {
        const std::string id = "x" + std::to_string(index);
        message(id, "many", index, R"({"role":"user"})");
        part("px" + std::to_string(index), id, "many", 1000 + index,
             R"({"type":"text","text":")" + id + "\"}");
    }
    const auto many = OpenCodeFactorySessions::readRecentFromOpenCodeSession(db, "many");
    ASSERT_EQ(many.rows.size(), 10u);
    EXPECT_EQ(many.rows.front().text, "x20");
    EXPECT_EQ(many.rows.back().text, "x29");
}

TEST_F(OpenCodeStoreTest, NoDatabaseOrAnotherShapeGivesNoModel) {
    sqlite3_close_v2(db);
    db = nullptr;
    fs::remove(OpenCodeFactorySessions::openCodeDatabasePath());
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore("/w/p", std::nullopt), std::nullopt);
    EXPECT_FALSE(fs::exists(OpenCodeFactorySessions::openCodeDatabasePath()));
    // A FIFO where the database should be is not opened: opening it would wait for a writer.
    ASSERT_EQ(::mkfifo(OpenCodeFactorySessions::openCodeDatabasePath().c_str(), 0600), 0);
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore("/w/p", std::nullopt), std::nullopt);
    fs::remove(OpenCodeFactorySessions::openCodeDatabasePath());
    writeStoreFile(OpenCodeFactorySessions::openCodeDatabasePath(), "not a database");
    EXPECT_EQ(OpenCodeFactorySessions::readModelFromOpenCodeStore("/w/p", std::nullopt), std::nullopt);
}

} // namespace
} // namespace vidav
