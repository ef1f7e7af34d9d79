#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include "TestSupport.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexRolloutRows.h"
#include "ZovirOrez/Discovery/SessionModelLookup.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/StoreReads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;

// A rollout whose second line names the user's prompt in characters of two, three and four bytes.
const std::string nonASCIIPrompt = "h\u00E9llo \u20AC \U0001D11E";
const std::string nonASCIIRollout =
    R"({"timestamp":"2026-12-17T10:00:00Z","type":"turn_context","payload":{"model":"gpt-5"}})"
    "\n"
    R"({"timestamp":"2026-12-17T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":")" +
    nonASCIIPrompt +
    R"("}})"
    "\n"
    R"({"timestamp":"2026-12-17T10:00:05.120Z","type":"event_msg","payload":{"type":"task_complete"}})"
    "\n";

TEST(TranscriptReadsTest, ANonASCIIRolloutCutAtEveryByteOfACharacterStillReads) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / "rollout.jsonl";
    testing::writeFile(path, nonASCIIRollout);
    const std::size_t characters = nonASCIIRollout.find(nonASCIIPrompt);
    const auto turnEnd = *parseISO8601("2026-12-17T10:00:05.120Z");

    // A window that begins at every byte of the prompt's characters: the turn end after it is read.
    for (std::size_t start = characters; start < characters + nonASCIIPrompt.size(); ++start) {
        SCOPED_TRACE(start);
        const auto text = TranscriptReads::readTranscriptTail(path.string(), nonASCIIRollout.size() - start);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(CodexRolloutReaders::latestTerminalTurnTimestamp(*text), turnEnd);
    }

    // A writer stopped at every byte of the prompt's characters: the lines before it are read, and the
    // finished part of its line stays (it does not parse, as any unfinished line).
    for (std::size_t end = characters; end < characters + nonASCIIPrompt.size(); ++end) {
        SCOPED_TRACE(end);
        testing::writeFile(path, nonASCIIRollout.substr(0, end));
        const auto text = TranscriptReads::readTranscriptTail(path.string(), 1 << 20);
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(nonASCIIRollout.starts_with(*text));
        EXPECT_GE(text->size() + 3, end);
        EXPECT_EQ(CodexRolloutRows::parseTailRows(*text).model, "gpt-5");
    }
}

TEST(TranscriptReadsTest, AnInvalidSequenceInsideTheWindowCostsOnlyItsLine) {
    using TranscriptReads::decodedWindow;
    EXPECT_EQ(decodedWindow(""), "");
    // Begun inside a character of up to four bytes: at most three of its bytes are left.
    EXPECT_EQ(decodedWindow("\x80\x80\x80{}\n"), "{}\n");
    EXPECT_EQ(decodedWindow("\x80\x80\x80\x80{}\n"), "\n");
    // The writer is half way through its last character.
    EXPECT_EQ(decodedWindow("{}\n\xF0\x9D\x84"), "{}\n");
    // Anywhere else an invalid sequence empties its own line; the others stay where they were.
    EXPECT_EQ(decodedWindow("{}\n\xFF{}\n"), "{}\n\n");
    EXPECT_EQ(decodedWindow("{\xE2}\n{}\n"), "\n{}\n");
    EXPECT_EQ(decodedWindow("\xED\xA0\x80\n"), "\n");
    EXPECT_EQ(decodedWindow("{}\n\xC3(\n{\"a\":1}"), "{}\n\n{\"a\":1}");
}

// One bad line near the end of a real transcript's window: the rows and the model are those of the file
// without it, for the window readers and the tailer alike.
TEST(TranscriptReadsTest, ATranscriptWithOneLineThatIsNotUTF8ReadsAsTheOtherLines) {
    const std::string clean =
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl"));
    const std::size_t middle = clean.rfind('\n', clean.size() - 2) + 1; // before the last record
    std::string spoiled = clean;
    spoiled.insert(middle, "{\"type\":\"user\",\"message\":{\"content\":\"caf\xE9\"}}\n");
    testing::TemporaryDirectory folder;
    const fs::path cleanPath = folder.path() / "clean.jsonl";
    const fs::path spoiledPath = folder.path() / "spoiled.jsonl";
    testing::writeFile(cleanPath, clean);
    testing::writeFile(spoiledPath, spoiled);

    const TranscriptRows expected = ClaudeTranscriptRows::readRecent(cleanPath.string());
    ASSERT_FALSE(expected.rows.empty());
    ASSERT_TRUE(expected.model);
    const TranscriptRows read = ClaudeTranscriptRows::readRecent(spoiledPath.string());
    const auto lines = [](const TranscriptRows& rows) { // a row's id is made afresh by every read
        std::vector<std::pair<bool, std::string>> texts;
        for (const ChatMessage& row : rows.rows)
            texts.emplace_back(row.isUser, row.text);
        return texts;
    };
    EXPECT_EQ(lines(read), lines(expected));
    EXPECT_EQ(read.model, expected.model);
    EXPECT_EQ(SessionModelLookup::readModelFromTail(spoiledPath.string()), expected.model);
    EXPECT_EQ(TranscriptReads::readEntrypointFromTranscript(spoiledPath.string()),
              TranscriptReads::readEntrypointFromTranscript(cleanPath.string()));

    EXPECT_EQ(JSONLTailer::scanLines(spoiled, std::nullopt, {}),
              JSONLTailer::scanLines(clean, std::nullopt, {}));
}

TEST(TranscriptReadsTest, FirstLineReadsStopAtTheFirstLineFeedOrTheLimit) {
    testing::TemporaryDirectory folder;
    const struct {
        const char* name;
        std::string contents;
        std::uint64_t limit;
        std::optional<std::string> line;
    } cases[] = {
        {"no line feed, shorter than the limit", "{\"a\":1}", 100, "{\"a\":1}"},
        {"a first line", "{\"a\":1}\n{\"b\":2}\n", 100, "{\"a\":1}"},
        {"a line feed first", "\n{\"a\":1}\n", 100, std::nullopt},
        {"empty", "", 100, std::nullopt},
        {"a line over the limit comes back cut at whole chunks", std::string(200'000, 'x') + "\n", 70'000,
         std::string(131'072, 'x')},
        {"not UTF-8", "\xFF\n", 100, std::nullopt},
    };
    for (const auto& each : cases) {
        const fs::path path = folder.path() / "first.jsonl";
        testing::writeFile(path, each.contents);
        EXPECT_EQ(TranscriptReads::readFirstLine(path.string(), each.limit), each.line) << each.name;
    }
    EXPECT_EQ(TranscriptReads::readFirstLine((folder.path() / "missing").string(), 100), std::nullopt);
    // A FIFO named as a transcript is refused without waiting for a writer.
    const fs::path fifo = folder.path() / "fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(TranscriptReads::readFirstLine(fifo.string(), 100), std::nullopt);
    EXPECT_EQ(TranscriptReads::readTranscriptTail(fifo.string(), 100), std::nullopt);
}

TEST(TranscriptReadsTest, TheNewestJSONLFileTakesTheLaterTimeWithinTheTenSecondSlack) {
    const fs::path dir = testing::testHome() / "newest-jsonl";
    fs::create_directories(dir);
    const auto noon =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - std::chrono::hours(1);
    const auto place = [&](const char* name, std::chrono::seconds offset) {
        testing::writeFile(dir / name, "{}\n");
        fs::last_write_time(dir / name, fs::file_time_type::clock::from_sys(noon + offset));
    };
    place("a.jsonl", std::chrono::seconds(5));
    place("b.jsonl", std::chrono::seconds(9));
    place("c.json", std::chrono::seconds(30));
    const auto newest = StoreReads::findMostRecentJSONLFile(dir.string(), std::nullopt);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(*newest, (StoreReads::StoreFile{(dir / "b.jsonl").string(), noon + std::chrono::seconds(9)}));
    EXPECT_EQ(StoreReads::findMostRecentJSONLFile(dir.string(), noon + std::chrono::seconds(10)), newest);
    EXPECT_EQ(StoreReads::findMostRecentJSONLFile(dir.string(), noon + std::chrono::seconds(20)),
              std::nullopt);
    EXPECT_EQ(StoreReads::findMostRecentJSONLFile((dir / "missing").string(), std::nullopt), std::nullopt);
}

TEST(TranscriptReadsTest, ATailHoldsTheWholeLinesOfItsWindowTheFirstOneAmongThem) {
    const fs::path path = testing::testHome() / "tail-text.txt";
    testing::writeFile(path, "first\nsecond\nthird");
    struct Case {
        std::uint64_t window;
        std::string expected;
    };
    for (const Case& test : std::vector<Case>{{100, "first\nsecond\nthird"},
                                              {18, "first\nsecond\nthird"},
                                              {15, "second\nthird"}, // starts inside "first"
                                              {12, "second\nthird"}, // starts at the first byte of "second"
                                              {11, "third"},         // starts inside "second"
                                              {4, ""}}) {            // inside the unfinished last line
        EXPECT_EQ(TranscriptReads::readTranscriptTail(path.string(), test.window), test.expected)
            << test.window;
    }

    testing::writeFile(path, "ok\n\xff\xfe");
    EXPECT_EQ(TranscriptReads::readTranscriptTail(path.string(), 5), "ok\n")
        << "a line that is not UTF-8 is emptied";
}

TEST(TranscriptReadsTest, TheEntryPointIsReadFromTheLastSixtyFourKibibytes) {
    EXPECT_EQ(TranscriptReads::readEntrypointFromTranscript(
                  testing::sharedFixture("claude-code/bash-turn/transcript.jsonl").string()),
              "sdk-cli");
    const fs::path path = testing::testHome() / "entrypoint.jsonl";
    testing::writeFile(path, "");
    EXPECT_EQ(TranscriptReads::readEntrypointFromTranscript(path.string()), std::nullopt) << "empty";
    EXPECT_EQ(TranscriptReads::readEntrypointFromTranscript((testing::testHome() / "none").string()),
              std::nullopt);
    // The entry point only in the first line, then more than 64 KiB of other lines.
    std::string text = R"({"entrypoint":"cli"})"
                       "\n";
    while (text.size() < 70'000)
        text += R"({"type":"user","message":"padding padding padding padding"})"
                "\n";
    testing::writeFile(path, text);
    EXPECT_EQ(TranscriptReads::readEntrypointFromTranscript(path.string()), std::nullopt);
    testing::writeFile(path, text + R"({"entrypoint":"sdk-cli"})"
                                    "\n");
    EXPECT_EQ(TranscriptReads::readEntrypointFromTranscript(path.string()), "sdk-cli");

    // The entry point on the line that begins exactly 64 KiB before the end, after a whole line.
    std::string last = R"({"entrypoint":"sdk-py"})"
                       "\n";
    const std::string filler = R"({"type":"user","message":"padding padding padding padding"})"
                               "\n";
    while (last.size() + filler.size() < 65'536)
        last += filler;
    last += std::string(65'535 - last.size(), ' ') + "\n"; // a blank line fills the window exactly
    ASSERT_EQ(last.size(), 65'536u);
    testing::writeFile(path, text + last);
    EXPECT_EQ(TranscriptReads::readEntrypointFromTranscript(path.string()), "sdk-py");
}

} // namespace
} // namespace vidav
