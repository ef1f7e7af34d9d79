// The titles agents give their own sessions, read from real files through the memo.
#include "Vidav/AppState/AppState.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vidav::testing {
namespace {

ProviderTitleChannel::Request request(const std::string& source, const std::string& id) {
    return ProviderTitleChannel::Request{.key = id, .lookupSessionId = id, .source = source};
}

TitleRead titled(const std::string& title, SessionTitleSource source) {
    return TitleRead::of(ResolvedSessionTitle{title, source});
}

TEST(ProviderTitle, TheCodexIndexGivesTheLatestNameAndIsParsedOncePerStamp) {
    TemporaryDirectory folder{"vidav-codex-index"};
    const std::string index = (folder.path() / "session_index.jsonl").string();
    writeFile(index, R"({"id":"t1","thread_name":"Old name","updated_at":"2026-12-01T10:00:00Z"})"
                     "\n"
                     R"({"id":"t1","thread_name":"  New name  ","updated_at":"2026-12-02T10:00:00Z"})"
                     "\r\n"
                     R"({"id":"t1","thread_name":"Older still","updated_at":"2026-11-01T10:00:00Z"})"
                     "\n"
                     R"({"id":"t2","thread_name":"   "})"
                     "\n"
                     "not json\n");
    SessionTitleMemo memo;
    EXPECT_EQ(ProviderTitleChannel::read(request("codex", "t1"), index, memo),
              titled("New name", SessionTitleSource::codexThreadName));
    EXPECT_EQ(ProviderTitleChannel::read(request("codex", "t2"), index, memo), TitleRead::of(std::nullopt))
        << "a blank name is none";
    EXPECT_EQ(ProviderTitleChannel::read(request("codex", "missing"), index, memo),
              TitleRead::of(std::nullopt))
        << "a thread the index does not name has no title; the index is readable";

    // The table of this stamp is used as it stands: the file is not parsed again for the next card.
    const auto stamp = TranscriptScanMemo::stamp(index);
    ASSERT_TRUE(stamp.has_value());
    memo.setCodexTable({*stamp, {{"t1", "From the table"}}});
    EXPECT_EQ(ProviderTitleChannel::read(request("codex", "t1"), index, memo),
              titled("From the table", SessionTitleSource::codexThreadName));

    // Once the index grows its stamp changes, and the new table replaces the old.
    writeFile(index, readFile(index) + R"({"id":"t3","thread_name":"Third"})"
                                       "\n");
    EXPECT_EQ(ProviderTitleChannel::read(request("codex", "t1"), index, memo),
              titled("New name", SessionTitleSource::codexThreadName));
    EXPECT_EQ(memo.codexNames(*TranscriptScanMemo::stamp(index))->at("t3"), "Third");
    EXPECT_FALSE(memo.codexNames(*stamp).has_value());
}

TEST(ProviderTitle, AnIndexThatIsNoUTF8OrNoFileIsUnreadable) {
    TemporaryDirectory folder{"vidav-codex-index"};
    const std::string index = (folder.path() / "session_index.jsonl").string();
    writeFile(index, "{\"id\":\"t1\",\"thread_name\":\"caf\xE9\"}\n");
    SessionTitleMemo memo;
    EXPECT_EQ(ProviderTitleChannel::read(request("codex", "t1"), index, memo), TitleRead::failed());
    EXPECT_EQ(ProviderTitleChannel::read(request("codex", "t1"), index + ".gone", memo), TitleRead::failed());
}

TEST(ProviderTitle, AClaudeCustomTitleWinsOverAGeneratedOneAndTheReadIsRemembered) {
    TemporaryDirectory folder{"vidav-claude-titles"};
    const std::string transcript = (folder.path() / "s.jsonl").string();
    std::string text = R"({"type":"custom-title","customTitle":" Release notes ","sessionId":"s"})"
                       "\n";
    // Far enough apart that the head and the tail are read as two windows.
    text += std::string(70'000, ' ') + "\n";
    text += R"({"type":"ai-title","aiTitle":"Generated","sessionId":"s"})"
            "\n"
            R"({"type":"ai-title","aiTitle":"   "})"
            "\n";
    writeFile(transcript, text);
    SessionTitleMemo memo;
    const TitleRead first = ProviderTitleChannel::read(request("claude", "s"), transcript, memo);
    EXPECT_EQ(first, titled("Release notes", SessionTitleSource::claudeCustomTitle));
    const auto stamp = TranscriptScanMemo::stamp(transcript);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(memo.claudeTitle(transcript, *stamp), std::optional(first.title));

    writeFile(transcript, R"({"type":"ai-title","aiTitle":"Only generated"})"
                          "\n");
    EXPECT_EQ(ProviderTitleChannel::read(request("claude", "s"), transcript, memo),
              titled("Only generated", SessionTitleSource::claudeAiTitle));
    EXPECT_EQ(ProviderTitleChannel::read(request("claude", "s"), transcript + ".gone", memo),
              TitleRead::failed())
        << "a missing transcript is read without the memo";
}

TEST(ProviderTitle, TheMemoDropsTheLeastRecentlyUsedPastItsCapacityAndBudget) {
    SessionTitleMemo memo(2, 10);
    const FileStamp stamp{1, 2, 3, 4, 5};
    memo.remember(titled("aaaa", SessionTitleSource::claudeAiTitle), "a", stamp);
    memo.remember(titled("bbbb", SessionTitleSource::claudeAiTitle), "b", stamp);
    EXPECT_TRUE(memo.claudeTitle("a", stamp).has_value());
    memo.remember(TitleRead::of(std::nullopt), "c", stamp);
    EXPECT_FALSE(memo.claudeTitle("b", stamp).has_value()) << "b was used least recently";
    EXPECT_EQ(memo.claudeTitle("c", stamp),
              std::optional<std::optional<ResolvedSessionTitle>>(std::in_place, std::nullopt))
        << "a file without a title is remembered as such";
    memo.remember(titled("cccccccc", SessionTitleSource::claudeAiTitle), "c", stamp);
    EXPECT_FALSE(memo.claudeTitle("a", stamp).has_value()) << "over the byte budget";
    memo.remember(TitleRead::failed(), "c", stamp);
    EXPECT_FALSE(memo.claudeTitle("c", stamp).has_value()) << "an unreadable file is never remembered";
    EXPECT_FALSE(memo.claudeTitle("c", FileStamp{9, 9, 9, 9, 9}).has_value());
}

} // namespace
} // namespace vidav::testing
