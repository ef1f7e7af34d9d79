// The scan fed piece by piece, as the live tailer feeds it one read at a time.
#include "TailerHarness.h"
#include "TestPaths.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

JSONLTailer::ScanResult foldInPieces(std::string_view bytes, const std::vector<std::size_t>& cuts,
                                     const std::optional<std::string>& turn,
                                     const CodexPermissionAskCarry& carry) {
    JSONLTailer::LineFold fold(turn, carry);
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        fold.feed(bytes.substr(at, cut - at));
        at = cut;
    }
    fold.feed(bytes.substr(at));
    return std::move(fold).finish();
}

TEST(LineFoldTest, FedInRandomPiecesItScansAsTheWholeBuffer) {
    std::vector<std::string> transcripts{
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl"))};
    for (const char* own :
         {"claude-code/rate-limit-429.jsonl", "claude-code/server-error-500.jsonl", "codex/plain.jsonl",
          "codex/user-input.jsonl", "codex/permissions.jsonl", "codex/exec-permissions.jsonl"})
        transcripts.push_back(testing::readFile(std::filesystem::path(testing::paths::ownFixtures) / own));
    const CodexPermissionAskCarry carry{.reachesPerson = true,
                                        .standing = {{"call_84689e093a30", {CodexPermissionKind::network}}}};
    std::mt19937 random(71);
    for (std::size_t index = 0; index < transcripts.size(); ++index) {
        SCOPED_TRACE(index);
        // Cut before the end too, so a piece of a line is left over.
        const std::string_view bytes =
            std::string_view(transcripts[index]).substr(0, transcripts[index].size() - 7);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = random() % 300; at < bytes.size();
                 at += 1 + random() % (round < 10 ? 64 : 16384))
                cuts.push_back(at);
            for (const auto& [turn, start] :
                 {std::pair<std::optional<std::string>, CodexPermissionAskCarry>{std::nullopt, {}},
                  {std::string("turn-0"), carry}})
                EXPECT_EQ(foldInPieces(bytes, cuts, turn, start), JSONLTailer::scanLines(bytes, turn, start));
        }
    }
}

TEST(LineFoldTest, ALineLongerThanTheLimitIsPassedOverWithoutBeingHeld) {
    const std::string first = testing::tailTaskLine(1);
    std::string padded = testing::tailTaskLine(2);
    padded.insert(padded.size() - 2, R"(,"padding":")" + std::string(200, 'p') + "\"");
    const std::string third = testing::tailTaskLine(3);
    struct Case {
        std::size_t maxLine;
        std::vector<std::string> ids;
    };
    // The limit counts the line without its newline.
    for (const Case& c : {Case{padded.size() - 1, {"t1", "u1", "t2", "u2", "t3", "u3"}},
                          Case{padded.size() - 2, {"t1", "u1", "t3", "u3"}}}) {
        SCOPED_TRACE(c.maxLine);
        JSONLTailer::LineFold fold(std::nullopt, {}, {}, false, c.maxLine);
        fold.feed(first + padded.substr(0, 40));
        for (std::size_t at = 40; at < padded.size(); at += 40)
            fold.feed(std::string_view(padded).substr(at, 40));
        fold.feed(third.substr(0, 10));
        EXPECT_FALSE(fold.skippingLine());
        fold.feed(third.substr(10));
        EXPECT_EQ(std::move(fold).finish().delta.completedBackgroundTaskIds(), c.ids);
    }

    // Still skipping across reads: the line's end may come much later.
    JSONLTailer::LineFold fold(std::nullopt, {}, {}, false, 300);
    fold.feed(std::string(350, 'x'));
    EXPECT_TRUE(fold.skippingLine());
    fold.feed(std::string(350, 'x'));
    const auto carried = std::move(fold).finish();
    EXPECT_TRUE(carried.trailingFragment.empty());
    JSONLTailer::LineFold next(std::nullopt, {}, carried.trailingFragment, true, 300);
    next.feed("xx\n" + third);
    EXPECT_EQ(std::move(next).finish().delta.completedBackgroundTaskIds(),
              (std::vector<std::string>{"t3", "u3"}));
}

TEST(LineFoldTest, ATenMegabyteLineInFourKiBPiecesCostsLinearWork) {
    const std::string line =
        R"({"type":"user","message":{"role":"user","content":")" + std::string(10 << 20, 'a') + "\"}}\n";
    JSONLTailer::LineFold fold(std::nullopt, {});
    for (std::size_t at = 0; at < line.size(); at += 4096)
        fold.feed(std::string_view(line).substr(at, 4096));
    EXPECT_EQ(fold.bytesScanned(), line.size()) << "each byte is searched for the line end once";
    EXPECT_EQ(fold.bytesCopied(), line.size() - 1) << "each byte is held once";
    EXPECT_EQ(std::move(fold).finish().delta.lastUserPrompt->size(), std::size_t{10} << 20);
}

} // namespace
} // namespace vidav
