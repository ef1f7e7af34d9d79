// Kimi's finder over both of its layouts (the session index and the digest folders) with a real stand-in at
// Kimi's executable path, and its wire transcript reader over transcripts written as Kimi writes them.
#include "ZovirOrez/Discovery/KimiSessionFinder.h"
#include "ZovirOrez/Transcripts/KimiWireTranscript.h"

#include "SessionFinderTestKit.h"

#include <sys/stat.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace finderkit;

/// An index line; `sessionDir` is the session folder's path.
std::string kimiIndexLine(const std::string& workDir, const std::string& id, const fs::path& sessionDir) {
    JSONValue line = JSONValue::object();
    line["workDir"] = workDir;
    line["sessionId"] = id;
    line["sessionDir"] = sessionDir.string();
    return compactJSON(line) + "\n";
}

fs::path kimiIndexPath() {
    return testHome() / ".kimi-code/session_index.jsonl";
}

/// A session folder of the index with its "state.json" changed at `stateAt` (none when absent) and its
/// transcript.
fs::path kimiIndexSession(const std::string& id, std::optional<TimePoint> stateAt, std::string_view wire,
                          TimePoint folderAt) {
    const fs::path folder = testHome() / ".kimi-code/sessions-by-index" / id;
    fs::create_directories(folder);
    if (!wire.empty())
        placeFile(folder / "agents/main/wire.jsonl", wire, folderAt);
    if (stateAt)
        placeFile(folder / "state.json", "{}", *stateAt);
    setModifiedAt(folder, folderAt);
    return folder;
}

std::string wireTurn(const std::string& user, const std::string& reply) {
    return R"({"message":{"type":"TurnBegin","payload":{"user_input":[{"type":"text","text":")" + user +
           R"("}]}}})"
           "\n"
           R"({"message":{"type":"ContentPart","payload":{"type":"text","text":")" +
           reply +
           R"("}}})"
           "\n"
           R"({"message":{"type":"TurnEnd"}})"
           "\n";
}

std::vector<std::pair<bool, std::string>> rowTexts(const std::vector<ChatMessage>& rows) {
    std::vector<std::pair<bool, std::string>> texts;
    for (const ChatMessage& row : rows)
        texts.emplace_back(row.isUser, row.text);
    return texts;
}

class KimiSessionFinderTest : public ::testing::Test {};

TEST_F(KimiSessionFinderTest, TheIndexPicksTheNewestStateOfTheExactWorkingDirectory) {
    const TimePoint now = wholeSecondNow();
    // "é" composed and decomposed: canonically the same directory.
    const std::string cwd = workFolder("caf\xC3\xA9");
    const std::string decomposed = (testHome() / "finder-work" / "cafe\xCC\x81").string();
    const fs::path older = kimiIndexSession("older", now - 50s, "", now - 50s);
    const fs::path newer = kimiIndexSession("newer", now - 20s, wireTurn("hi", "hello"), now - 90s);
    const fs::path tieLater = kimiIndexSession("tie-later", now - 20s, "", now - 20s);
    const fs::path slashed = kimiIndexSession("slashed", now - 5s, "", now - 5s);
    const fs::path other = kimiIndexSession("other", now - 5s, "", now - 5s);
    writeStoreFile(kimiIndexPath(),
                   kimiIndexLine(cwd, "older", older) + "not json\n\n" +
                       kimiIndexLine(decomposed, "newer", newer) + kimiIndexLine(cwd, "tie-later", tieLater) +
                       kimiIndexLine(cwd + "/", "slashed", slashed) +
                       kimiIndexLine(cwd + "/sub", "other", other) + R"({"workDir":")" + cwd +
                       R"(","sessionId":"no-dir"})"
                       "\n");
    const auto kimi = startAgent(kimiLook, cwd);

    const auto found =
        KimiSessionFinder::findActiveKimiSessions(ProcessLookup::Pids{kimi->pid()}, inputsAt(now, 100s));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sessionId, "newer")
        << "the newest state, the earlier line on a tie, no trailing \"/\"";
    EXPECT_EQ(found[0].modifiedAt, now - 20s) << "dated by state.json, not by the folder";
    EXPECT_EQ(found[0].source, "kimi");
    EXPECT_EQ(found[0].model, std::nullopt);
    EXPECT_EQ(found[0].transcriptPath, std::nullopt);
    EXPECT_EQ(rowTexts(found[0].recentMessages),
              (std::vector<std::pair<bool, std::string>>{{true, "hi"}, {false, "hello"}}));
}

TEST_F(KimiSessionFinderTest, TheIndexDatesByTheFolderWithoutStateAndKeepsTheStartBoundAndWindow) {
    const TimePoint now = wholeSecondNow();
    const std::string cwd = workFolder("dated");
    struct Case {
        const char* name;
        std::optional<Duration> stateAgo;
        Duration folderAgo;
        std::optional<Duration> startAgo;
        bool found;
    };
    const Case cases[] = {
        {"the folder dates a session without state.json", std::nullopt, 40s, 100s, true},
        {"an old folder without state.json", std::nullopt, 400s, 500s, false},
        {"state older than the start grace", 111s, 5s, 100s, false},
        {"state within the start grace", 110s, 5s, 100s, true},
        {"exactly 300 s", 300s, 5s, 400s, true},
        {"31 s without a start", 31s, 5s, std::nullopt, false},
        {"30 s without a start", 30s, 5s, std::nullopt, true},
    };
    for (const Case& test : cases) {
        fs::remove_all(testHome() / ".kimi-code");
        const auto stateAt = test.stateAgo ? std::optional<TimePoint>(now - *test.stateAgo) : std::nullopt;
        const fs::path folder = kimiIndexSession("s", stateAt, "", now - test.folderAgo);
        writeStoreFile(kimiIndexPath(), kimiIndexLine(cwd, "s", folder));
        const auto find = KimiSessionFinder::discoverKimiCodeSessionFromIndex(
            testHome().string(), cwd, 42,
            test.startAgo ? std::optional<TimePoint>(now - *test.startAgo) : std::nullopt,
            inputsAt(now, test.startAgo));
        EXPECT_EQ(find.has_value(), test.found) << test.name;
        if (find) {
            EXPECT_EQ(find->modifiedAt, stateAt.value_or(now - test.folderAgo)) << test.name;
            EXPECT_TRUE(find->recentMessages.empty()) << test.name << ": no transcript, no rows";
            EXPECT_EQ(find->pid, 42) << test.name;
        }
    }
}

TEST_F(KimiSessionFinderTest, TheDigestFoldersFollowTheIndexKimiCodeFirst) {
    const TimePoint now = wholeSecondNow();
    const std::string cwd = workFolder("hashed");
    const fs::path kimiCode = testHome() / ".kimi-code/sessions" / KimiSessionFinder::md5Hash(cwd);
    const fs::path kimi = testHome() / ".kimi/sessions" / KimiSessionFinder::md5Hash(cwd);
    placeFile(kimi / "plain-live" / "wire.jsonl", wireTurn("q", "a"), now - 100s);
    const auto first = startAgent(kimiLook, cwd);
    const auto second = startAgent(kimiLook, cwd);
    const auto third = startAgent(kimiLook, cwd);
    const ProcessLookup::Pids pids{first->pid(), second->pid(), third->pid()};

    auto found = KimiSessionFinder::findActiveKimiSessions(pids, inputsAt(now, 200s));
    ASSERT_EQ(sessionIds(found), std::vector<std::string>{"plain-live"});
    EXPECT_EQ(found[0].modifiedAt, now - 100s);
    EXPECT_EQ(found[0].model, std::nullopt);
    EXPECT_EQ(rowTexts(found[0].recentMessages),
              (std::vector<std::pair<bool, std::string>>{{true, "q"}, {false, "a"}}));

    // The root under ~/.kimi-code is tried first; a stale session there leaves the other root to answer.
    placeFile(kimiCode / "code-live" / "wire.jsonl", "", now - 50s);
    placeFile(kimiCode / "code-stale" / "wire.jsonl", "", now - 400s);
    // An index session for the same folder goes to the first process; the others fall back to the folders.
    const fs::path indexed = kimiIndexSession("indexed", now - 10s, "", now - 10s);
    writeStoreFile(kimiIndexPath(), kimiIndexLine(cwd, "indexed", indexed));
    found = KimiSessionFinder::findActiveKimiSessions(pids, inputsAt(now, 200s));
    EXPECT_EQ(sessionIds(found), (std::vector<std::string>{"indexed", "code-live", "plain-live"}));

    fs::remove_all(kimiCode / "code-live");
    found = KimiSessionFinder::findActiveKimiSessions(pids, inputsAt(now, 200s));
    EXPECT_EQ(sessionIds(found), (std::vector<std::string>{"indexed", "plain-live"}));
}

TEST_F(KimiSessionFinderTest, PathsFromTheIndexAreReadOnlyAsRegularFilesAndOnlyWhenAbsolute) {
    const TimePoint now = wholeSecondNow();
    const std::string cwd = workFolder("guarded");
    const fs::path fifoSession = kimiIndexSession("fifo", now - 5s, "", now - 5s);
    fs::create_directories(fifoSession / "agents/main");
    ASSERT_EQ(::mkfifo((fifoSession / "agents/main/wire.jsonl").c_str(), 0600), 0);
    writeStoreFile(kimiIndexPath(), kimiIndexLine(cwd, "fifo", fifoSession));
    const auto fifo = KimiSessionFinder::discoverKimiCodeSessionFromIndex(testHome().string(), cwd, 7,
                                                                          now - 60s, inputsAt(now, 60s));
    ASSERT_TRUE(fifo.has_value()) << "a FIFO for a transcript neither hangs nor hides the session";
    EXPECT_TRUE(fifo->recentMessages.empty());

    writeStoreFile(kimiIndexPath(), kimiIndexLine(cwd, "relative", "finder-work/guarded"));
    EXPECT_FALSE(KimiSessionFinder::discoverKimiCodeSessionFromIndex(testHome().string(), cwd, 7, now - 60s,
                                                                     inputsAt(now, 60s))
                     .has_value());

    // An index that is no regular file is no index.
    fs::remove(kimiIndexPath());
    ASSERT_EQ(::mkfifo(kimiIndexPath().c_str(), 0600), 0);
    EXPECT_FALSE(KimiSessionFinder::discoverKimiCodeSessionFromIndex(testHome().string(), cwd, 7, now - 60s,
                                                                     inputsAt(now, 60s))
                     .has_value());
}

class KimiWireTranscriptTest : public ::testing::Test {};

TEST_F(KimiWireTranscriptTest, TurnsBecomeAUserRowAndTheAssistantsText) {
    using Rows = std::vector<std::pair<bool, std::string>>;
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    };
    const std::string parts =
        R"({"message":{"type":"TurnBegin","payload":{"user_input":[{"type":"text","text":"fix "},)"
        R"({"text":"the test"},{"type":"image_url","text":"no"},{"type":7,"text":"!"},"x"]}}})"
        "\n"
        R"({"message":{"type":"ContentPart","payload":{"type":"text","text":"Done"}}})"
        "\n"
        R"({"message":{"type":"ContentPart","payload":{"type":"think","text":"hmm"}}})"
        "\n"
        R"({"message":{"type":"ContentPart","payload":{"type":"text","text":" now."}}})"
        "\n"
        R"({"message":{"type":"TurnEnd"}})"
        "\n";
    const std::string context =
        R"({"type":"context.append_message","message":{"role":"user","content":[{"text":"first"}]}})"
        "\n"
        R"({"type":"context.append_message","message":{"role":"user","content":[{"text":"second"}]}})"
        "\n"
        R"({"type":"context.append_loop_event","event":{"type":"content.part","part":{"type":"text","text":"ok"}}})"
        "\n"
        R"({"type":"turn.prompt","input":[{"type":"text","text":"prompt"}]})"
        "\n"
        R"({"type":"context.append_message","message":{"role":"user","content":[{"text":"later"}]}})"
        "\n"
        R"({"type":"context.append_loop_event","event":{"type":"content.part","part":{"type":"text","text":"fine"}}})"
        "\n";
    std::string twelve;
    Rows lastFive;
    for (int turn = 1; turn <= 12; ++turn) {
        twelve += wireTurn("q" + std::to_string(turn), "a" + std::to_string(turn));
        if (turn > 7) {
            lastFive.emplace_back(true, "q" + std::to_string(turn));
            lastFive.emplace_back(false, "a" + std::to_string(turn));
        }
    }
    const std::vector<Case> cases{
        {"parts joined with nothing; a part typed by no text counts",
         parts,
         {{true, "fix the test!"}, {false, "Done now."}}},
        {"context records; a later user message does not replace the prompt",
         context,
         {{true, "first"}, {false, "ok"}, {true, "prompt"}, {false, "fine"}}},
        {"12 turns: the last 10 rows", twelve, lastFive},
        {"a turn without user text is dropped",
         R"({"message":{"type":"ContentPart","payload":{"type":"text","text":"orphan"}}})"
         "\n"
         R"({"message":{"type":"TurnEnd"}})"
         "\n" +
             wireTurn("", "empty prompt") + wireTurn("q", "a"),
         {{true, "q"}, {false, "a"}}},
        {"a plain-text input gives no rows",
         R"({"message":{"type":"TurnBegin","payload":{"user_input":"plain"}}})"
         "\n"
         R"({"message":{"type":"ContentPart","payload":{"type":"text","text":"reply"}}})"
         "\n",
         {}},
        {"a turn still running gives what it has",
         R"({"message":{"type":"TurnBegin","payload":{"user_input":[{"text":"go"}]}}})"
         "\n"
         R"({"message":{"type":"ContentPart","payload":{"type":"text","text":"work"}}})"
         "\n",
         {{true, "go"}, {false, "work"}}},
        {"a TurnBegin without payload closes the turn before it",
         R"({"message":{"type":"TurnBegin","payload":{"user_input":[{"text":"one"}]}}})"
         "\n"
         R"({"message":{"type":"TurnBegin"}})"
         "\n"
         R"({"message":{"type":"ContentPart","payload":{"type":"text","text":"lost"}}})"
         "\n",
         {{true, "one"}}},
    };
    const fs::path path = testHome() / "wire.jsonl";
    for (const Case& test : cases) {
        writeStoreFile(path, test.text);
        const TranscriptRows read = KimiWireTranscript::readRecent(path.string());
        EXPECT_EQ(rowTexts(read.rows), test.rows) << test.name;
        EXPECT_EQ(read.model, std::nullopt) << test.name;
    }
    EXPECT_TRUE(KimiWireTranscript::readRecent((testHome() / "missing.jsonl").string()).rows.empty());
}

TEST_F(KimiWireTranscriptTest, AWindowCutInsideCharactersStillDecodes) {
    // The 256 KiB window begins inside a two-byte "é" and the writer is half way through the last one.
    const std::string turn = wireTurn("caf\xC3\xA9", "ok");
    std::string text = "\xC3\xA9";
    const std::size_t window = 262'144;
    text += std::string(window - turn.size() - 2, 'x');
    text[text.size() - 1] = '\n';
    text += turn;
    text += "\xC3";
    std::string bytes = std::string("\xC3") + text;
    const fs::path path = testHome() / "cut.jsonl";
    writeStoreFile(path, bytes);
    ASSERT_GT(bytes.size(), window);
    ASSERT_EQ(static_cast<unsigned char>(bytes[bytes.size() - window]), 0xA9u)
        << "the window starts mid-character";
    EXPECT_EQ(rowTexts(KimiWireTranscript::readRecent(path.string()).rows),
              (std::vector<std::pair<bool, std::string>>{{true, "caf\xC3\xA9"}, {false, "ok"}}));
}

} // namespace
} // namespace vidav::testing
