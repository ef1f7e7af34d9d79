#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/CodexRolloutReaders.h"
#include "ZovirOrez/Transcripts/CodexRolloutRows.h"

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

TEST(TranscriptReadsTest, AnInvalidSequenceInsideTheWindowGivesNothing) {
    using TranscriptReads::decodedWindow;
    EXPECT_EQ(decodedWindow(""), "");
    // Begun inside a character of up to four bytes: at most three of its bytes are left.
    EXPECT_EQ(decodedWindow("\x80\x80\x80{}\n"), "{}\n");
    EXPECT_EQ(decodedWindow("\x80\x80\x80\x80{}\n"), std::nullopt);
    // The writer is half way through its last character.
    EXPECT_EQ(decodedWindow("{}\n\xF0\x9D\x84"), "{}\n");
    // Anywhere else an invalid sequence spoils the window.
    EXPECT_EQ(decodedWindow("{}\n\xFF{}\n"), std::nullopt);
    EXPECT_EQ(decodedWindow("{\xE2}\n{}\n"), std::nullopt);
    EXPECT_EQ(decodedWindow("\xED\xA0\x80\n"), std::nullopt);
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

} // namespace
} // namespace vidav
