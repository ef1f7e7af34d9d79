// Returning sessions over the real status driver: a Claude card that comes back is stamped from the end of
// its real transcript (padded with generated lines to the sizes that matter), the memo spares unchanged
// transcripts a second read, and the hidden set hides a card whose last real interaction lies outside the
// return window until a person writes to it again.
#include "Vidav/Visibility/ReturningChannel.h"
#include "Vidav/Visibility/SessionVisibility.h"

#include "../AppState/AppStateTestSupport.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using TranscriptInteraction::Found;
using TranscriptInteraction::OlderThan;
using TranscriptInteraction::Unknown;
using Newest = TranscriptInteraction::Newest;

/// The real transcript's lines.
std::vector<std::string> realLines() {
    std::istringstream text(
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

/// The one line of the real transcript that holds the person's typed prompt.
std::string realPromptLine() {
    for (const std::string& line : realLines())
        if (line.find("\"type\":\"user\"") != std::string::npos &&
            line.find("say hello using bash") != std::string::npos)
            return line;
    ADD_FAILURE() << "no prompt line";
    return {};
}

/// The real prompt first, then Claude's own bookkeeping record (which carries no time) repeated until the
/// file holds at least `bytes`.
std::string promptThenPadding(std::size_t bytes) {
    std::string padding;
    for (const std::string& line : realLines())
        if (line.starts_with("{\"type\":\"last-prompt\""))
            padding = line + "\n";
    std::string text = realPromptLine() + "\n";
    // Without the fixture's record there is nothing to pad with: fail rather than loop for ever.
    if (padding.empty()) {
        ADD_FAILURE() << "no last-prompt record";
        return text;
    }
    while (text.size() < bytes)
        text += padding;
    return text;
}

TimePoint at(const char* iso) {
    return *parseISO8601(iso);
}

const TimePoint kPromptAt = at("2026-12-16T18:53:02.889Z");
const TimePoint kReplyAt = at("2026-12-16T18:53:03.120Z");
/// Claude's stop-hook summary, written after the reply: the newest timed line of the real transcript.
const TimePoint kStopSummaryAt = at("2026-12-16T18:53:03.149Z");

/// The real reads, counted: each stat, each tail search (and the thread it ran on) and the size of every
/// window it read. A search may run on the returning queue: a test reads the counts once that is idle.
struct CountingVisibility : SessionVisibility {
    int factsCalls = 0;
    int searches = 0;
    std::vector<std::thread::id> searchThreads;
    std::vector<std::size_t> windows;
    std::optional<TranscriptFacts> transcriptFacts(const std::string& path) override {
        ++factsCalls;
        return SessionVisibility::transcriptFacts(path);
    }
    Newest readNewestRealInteraction(const std::string& path, std::optional<TimePoint> horizon) override {
        std::vector<std::size_t> read;
        Newest answer = TranscriptInteraction::newestRealInteractionInFile(
            path.c_str(), horizon, [&](std::string_view window) { read.push_back(window.size()); });
        const std::lock_guard lock(mutex);
        ++searches;
        searchThreads.push_back(std::this_thread::get_id());
        windows.insert(windows.end(), read.begin(), read.end());
        return answer;
    }
    /// The searches that ran on the calling thread.
    long searchesHere() const { return std::ranges::count(searchThreads, std::this_thread::get_id()); }
    std::mutex mutex;
};

struct ReturningSessionsTest : ::testing::Test {
    testing::TemporaryDirectory folder{"vidav-returning"};
    std::shared_ptr<CountingVisibility> reads = std::make_shared<CountingVisibility>();
    testing::AppStateFixture fixture{[this](AppStateServices& services) { services.visibility = reads; }};
    AppState& state = *fixture.state;

    std::string transcript(const std::string& name, std::string_view contents) {
        const auto path = folder.path() / name;
        testing::writeFile(path, contents);
        return path.string();
    }

    /// The real "SessionStart" of the Claude session, pointing at `path`.
    HookEvent sessionStart(const std::string& path) { return realEvent("01-SessionStart.json", kId, path); }
    /// One of the session's real hook payloads, sent as session `id` with its transcript at `path`.
    static HookEvent realEvent(const char* file, const std::string& id, const std::string& path) {
        auto payload = parseJSON(
            testing::readFile(testing::sharedFixture(std::string("claude-code/bash-turn/") + file)));
        EXPECT_TRUE(payload);
        (*payload)["session_id"] = id;
        (*payload)["transcript_path"] = path;
        return HookEvent::fromJSON(*payload).value();
    }
    /// A saved idle Claude card with a prompt, last active ten minutes ago (so the restore keeps it), whose
    /// transcript is `path`.
    PersistedSession savedCard(const std::string& id, const std::string& path) {
        PersistedSession record;
        record.sessionId = id;
        record.source = "claude";
        record.cwd = "/home/dev/project";
        record.transcriptPath = path;
        record.startTime = kPromptAt - 1h;
        record.lastActivity = fixture.clock.now() - 10min;
        record.lastUserPrompt = "say hello using bash";
        return record;
    }
    /// A copy of the real transcript, with the clock eight days past its reply: outside the return window.
    std::string realTranscriptEightDaysOn(const std::string& name) {
        fixture.clock.set(kReplyAt + std::chrono::days(8));
        return transcript(
            name, testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl")));
    }
    /// Runs the queued returning reads and hands their results to the main thread.
    void settle() {
        state.returning().waitForReads();
        fixture.queue.runPending();
    }
    HookEvent promptSubmit() {
        auto payload = parseJSON(
            testing::readFile(testing::sharedFixture("claude-code/bash-turn/02-UserPromptSubmit.json")));
        return HookEvent::fromJSON(payload.value()).value();
    }
    static inline const std::string kId = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";

    const SessionSnapshot& card(const std::string& id = kId) { return state.cards().at(id); }
};

TEST_F(ReturningSessionsTest, OnlyClaudeCardsWithATranscriptAreStamped) {
    const std::string path = transcript("t.jsonl", promptThenPadding(1));
    auto& codex = fixture.addCard("codex", AgentActivity::idle);
    codex.source = "codex";
    codex.transcriptPath = path;
    fixture.addCard("no-path", AgentActivity::idle);
    fixture.addCard("own-path", AgentActivity::idle).transcriptPath = path;

    state.returning().stamp("codex", path);
    state.returning().stamp("no-path", "");
    state.returning().stamp("no-path", std::nullopt);
    state.returning().stamp("nobody", path);
    EXPECT_EQ(card("codex").reappearedAt, std::nullopt);
    EXPECT_EQ(card("no-path").reappearedAt, std::nullopt);
    EXPECT_EQ(reads->factsCalls, 0);

    // An empty path falls back to the card's own transcript.
    state.returning().stamp("own-path", "");
    EXPECT_EQ(card("own-path").reappearedAt, fixture.clock.now());
    EXPECT_EQ(card("own-path").lastRealInteractionAt, kPromptAt);
}

TEST_F(ReturningSessionsTest, AnUnreadableOrEmptyTranscriptStampsTheReturnAndForgetsTheInteraction) {
    const std::string fifo = (folder.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> paths{
        {"missing", (folder.path() / "missing.jsonl").string()},
        {"empty", transcript("empty.jsonl", "")},
        {"folder", folder.path().string()},
        {"fifo", fifo},
    };
    for (const auto& [name, path] : paths) {
        SCOPED_TRACE(name);
        fixture.addCard(name, AgentActivity::idle).lastRealInteractionAt = kPromptAt - 1000h;
        state.returning().stamp(name, path);
        EXPECT_EQ(card(name).reappearedAt, fixture.clock.now());
        EXPECT_EQ(card(name).lastRealInteractionAt, std::nullopt);
        EXPECT_FALSE(state.hiddenSessionIds().contains(name));
    }
}

TEST_F(ReturningSessionsTest, ASmallTranscriptIsReadOnceWholeALargerOneAgainWhenItsEndTellsNothing) {
    struct Case {
        const char* name;
        std::size_t bytes;
        std::size_t windows;
    };
    for (const Case& c : {Case{"100 KiB", 100 * 1024, 1}, Case{"300 KiB", 300 * 1024, 2}}) {
        SCOPED_TRACE(c.name);
        const std::string text = promptThenPadding(c.bytes);
        const std::string path = transcript(c.name, text);
        reads->windows.clear();
        fixture.addCard(c.name, AgentActivity::idle);
        state.returning().stamp(c.name, path);
        // Only the first line qualifies, so the answer shows that the last read kept it.
        EXPECT_EQ(card(c.name).lastRealInteractionAt, kPromptAt);
        ASSERT_EQ(reads->windows.size(), c.windows);
        EXPECT_EQ(reads->windows.back(), text.size());
        if (c.windows == 2) {
            EXPECT_LE(reads->windows.front(), TranscriptInteraction::firstTailWindowBytes);
        }
    }
}

TEST_F(ReturningSessionsTest, AnAnswerIsKeptWhileTheTranscriptAndTheWindowStayTheSame) {
    const std::string path = transcript("t.jsonl", promptThenPadding(4096));
    fixture.addCard("a", AgentActivity::idle);
    state.returning().stamp("a", path);
    ASSERT_EQ(reads->searches, 1);

    fixture.clock.advance(1h);
    state.returning().stamp("a", path);
    EXPECT_EQ(reads->searches, 1) << "an unchanged transcript is not read again";
    EXPECT_EQ(reads->factsCalls, 2);
    EXPECT_EQ(card("a").reappearedAt, fixture.clock.now()) << "the return is stamped anyway";
    EXPECT_EQ(card("a").lastRealInteractionAt, kPromptAt);

    fixture.settings.setValue("returnWindowHours", JSONValue(24));
    state.returning().stamp("a", path);
    EXPECT_EQ(reads->searches, 2) << "another window";

    testing::writeFile(path, promptThenPadding(4096) + realPromptLine() + "\n");
    state.returning().stamp("a", path);
    EXPECT_EQ(reads->searches, 3) << "the transcript grew";
    state.returning().stamp("a", path);
    EXPECT_EQ(reads->searches, 3);
}

TEST_F(ReturningSessionsTest, TheMemoKeepsOnlyTheTranscriptsOfCurrentCards) {
    const std::string first = transcript("first.jsonl", promptThenPadding(1));
    const std::string second = transcript("second.jsonl", promptThenPadding(1));
    fixture.addCard("a", AgentActivity::idle).transcriptPath = first;
    fixture.addCard("b", AgentActivity::idle).transcriptPath = second;
    state.returning().stamp("a", std::nullopt);
    state.returning().stamp("b", std::nullopt);
    ASSERT_EQ(state.returning().memo().entries().size(), 2u);

    state.removeSession("b", StatusRemovalReason::cardWithdrawn);
    state.returning().stamp("a", std::nullopt);
    std::vector<std::string> kept;
    for (const auto& [path, entry] : state.returning().memo().entries())
        kept.push_back(path);
    EXPECT_EQ(kept, std::vector<std::string>{first});
}

// The memo follows the cards from the changes it is told of, not from a walk over every card: a transcript is
// let go once no card follows it, whether its card went, moved to another transcript or never followed it.
TEST_F(ReturningSessionsTest, TheMemoLetsGoOfATranscriptOnceNoCardFollowsIt) {
    const std::string first = transcript("first.jsonl", promptThenPadding(1));
    const std::string second = transcript("second.jsonl", promptThenPadding(1));
    const std::string named = transcript("named.jsonl", promptThenPadding(1));
    const std::string shared = transcript("shared.jsonl", promptThenPadding(1));
    fixture.addCard("a", AgentActivity::idle).transcriptPath = first;
    fixture.addCard("b", AgentActivity::idle).transcriptPath = shared;
    fixture.addCard("c", AgentActivity::idle).transcriptPath = shared;
    const auto kept = [&] {
        std::vector<std::string> paths;
        for (const auto& [path, entry] : state.returning().memo().entries())
            paths.push_back(path);
        return paths;
    };
    const auto moveTo = [&](const std::string& key, const std::string& path) {
        state.cardStore().update(
            {key}, [&](const std::string&, SessionSnapshot& card) { card.transcriptPath = path; });
    };
    state.returning().stamp("a", std::nullopt);
    state.returning().stamp("b", std::nullopt);
    ASSERT_EQ(kept(), (std::vector<std::string>{first, shared}));

    moveTo("a", second);
    state.returning().stamp("b", std::nullopt);
    EXPECT_EQ(kept(), std::vector<std::string>{shared}) << "the card that followed it moved on";

    state.returning().stamp("a", named);
    EXPECT_EQ(kept(), (std::vector<std::string>{named, shared})) << "the transcript asked about stays";
    state.returning().stamp("a", std::nullopt);
    EXPECT_EQ(kept(), (std::vector<std::string>{second, shared}))
        << "no card follows the one a payload named";

    state.removeSession("b", StatusRemovalReason::cardWithdrawn);
    state.returning().stamp("a", std::nullopt);
    EXPECT_EQ(kept(), (std::vector<std::string>{second, shared})) << "another card still follows it";
    state.removeSession("c", StatusRemovalReason::cardWithdrawn);
    moveTo("a", first);
    moveTo("a", second);
    state.returning().stamp("a", std::nullopt);
    EXPECT_EQ(kept(), std::vector<std::string>{second});
    EXPECT_EQ(reads->searches, 4) << "an answer kept for a card's transcript is not read again";
}

TEST_F(ReturningSessionsTest, ASessionLastUsedEightDaysAgoHidesUntilAPersonWritesToItAgain) {
    const std::string path = transcript(
        "real.jsonl", testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl")));
    fixture.clock.set(kReplyAt + std::chrono::days(8));

    state.handleEvent(sessionStart(path));
    ASSERT_TRUE(state.cards().contains(kId));
    // Claude's own records after the reply are met first and are already older than the window.
    EXPECT_EQ(card().lastRealInteractionAt, kStopSummaryAt);
    EXPECT_EQ(card().reappearedAt, fixture.clock.now());
    EXPECT_EQ(card().enteredBucketAt, kStopSummaryAt) << "the time in its bucket counts from then";
    EXPECT_TRUE(state.hiddenSessionIds().contains(kId));

    fixture.clock.advance(1min);
    state.handleEvent(promptSubmit());
    EXPECT_EQ(card().lastRealInteractionAt, fixture.clock.now());
    EXPECT_FALSE(state.hiddenSessionIds().contains(kId));
}

TEST_F(ReturningSessionsTest, ACardAScanFindsIsStampedFromItsOwnTranscript) {
    const std::string path = transcript(
        "found.jsonl", testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl")));
    fixture.clock.set(kReplyAt + std::chrono::days(8));
    DiscoveredSession find;
    find.sessionId = "scanned";
    find.source = "claude";
    find.cwd = "/home/dev/project";
    find.transcriptPath = path;
    find.modifiedAt = kReplyAt;
    state.discoveryChannel().integrate({find});
    ASSERT_TRUE(state.cards().contains("scanned"));
    EXPECT_EQ(card("scanned").reappearedAt, fixture.clock.now());
    EXPECT_EQ(card("scanned").lastRealInteractionAt, kStopSummaryAt);
    EXPECT_TRUE(state.hiddenSessionIds().contains("scanned"));
}

TEST_F(ReturningSessionsTest, ARestoredCardIsStampedFromAReadOffTheMainThread) {
    const std::string path = realTranscriptEightDaysOn("restored.jsonl");
    const TimePoint restoredAt = fixture.clock.now();
    state.restoreChannel().restore({savedCard("back", path)});
    ASSERT_TRUE(state.cards().contains("back"));
    EXPECT_EQ(card("back").reappearedAt, std::nullopt) << "stamped once the read lands";
    EXPECT_FALSE(state.hiddenSessionIds().contains("back"));

    // The stamp lands as the restore would have made it at once: dated when the card came back.
    fixture.clock.advance(1min);
    settle();
    EXPECT_EQ(reads->searches, 1);
    EXPECT_EQ(reads->searchesHere(), 0) << "the launch reads no transcript on its way to the panel";
    EXPECT_EQ(card("back").reappearedAt, restoredAt);
    EXPECT_EQ(card("back").lastRealInteractionAt, kStopSummaryAt);
    EXPECT_EQ(card("back").enteredBucketAt, kStopSummaryAt);
    EXPECT_TRUE(state.hiddenSessionIds().contains("back"));
    EXPECT_EQ(state.returning().memo().entries().at(path).value, Newest{OlderThan{kStopSummaryAt}});

    // The memo now knows the unchanged transcript: a card restored over it is stamped at once, unread.
    state.restoreChannel().restore({savedCard("twin", path)});
    EXPECT_EQ(reads->searches, 1);
    EXPECT_EQ(card("twin").reappearedAt, fixture.clock.now());
    EXPECT_EQ(card("twin").lastRealInteractionAt, kStopSummaryAt);
}

TEST_F(ReturningSessionsTest, AQueuedStampGivesWayToWhatHappenedToTheCardMeanwhile) {
    const std::string path = realTranscriptEightDaysOn("restored.jsonl");
    const TimePoint restoredAt = fixture.clock.now();
    state.restoreChannel().restore(
        {savedCard("gone", path), savedCard(kId, path), savedCard("restarted", path)});
    ASSERT_EQ(state.cards().size(), 3u);

    fixture.clock.advance(1min);
    const TimePoint meanwhile = fixture.clock.now();
    state.removeSession("gone", StatusRemovalReason::cardWithdrawn);
    // A person writes to one card: that is newer than anything the queued read can tell.
    state.handleEvent(realEvent("02-UserPromptSubmit.json", kId, path));
    ASSERT_EQ(card().lastRealInteractionAt, meanwhile);
    const TimePoint bucketAfterPrompt = card().enteredBucketAt;
    // Another comes back again and is stamped at once; the launch's older stamp must not land over it.
    state.handleEvent(realEvent("01-SessionStart.json", "restarted", path));
    ASSERT_EQ(card("restarted").reappearedAt, meanwhile);

    fixture.clock.advance(1min);
    settle();
    EXPECT_EQ(reads->searches, 4) << "three queued reads and the new return's own";
    EXPECT_EQ(reads->searchesHere(), 1);
    EXPECT_FALSE(state.cards().contains("gone"));
    EXPECT_EQ(card().reappearedAt, restoredAt);
    EXPECT_EQ(card().lastRealInteractionAt, meanwhile);
    EXPECT_EQ(card().enteredBucketAt, bucketAfterPrompt);
    EXPECT_FALSE(state.hiddenSessionIds().contains(kId));
    EXPECT_EQ(card("restarted").reappearedAt, meanwhile);
    EXPECT_EQ(card("restarted").lastRealInteractionAt, kStopSummaryAt);
}

TEST_F(ReturningSessionsTest, TheReturnWindowDecidesWhatTheRealTranscriptHides) {
    const std::string real =
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl"));
    struct Case {
        const char* name;
        Duration since;
        long long windowHours;
        Newest answer;
        bool hidden;
    };
    const std::vector<Case> cases{
        {"two days, default window", std::chrono::days(2), 168, Found{kReplyAt}, false},
        {"eight days, default window", std::chrono::days(8), 168, OlderThan{kStopSummaryAt}, true},
        {"eight days, a day's window", std::chrono::days(8), 24, OlderThan{kStopSummaryAt}, true},
        // No horizon: the walk goes on to the reply, and the rule is off.
        {"eight days, window off", std::chrono::days(8), 0, Found{kReplyAt}, false},
        {"eight days, an absurd window", std::chrono::days(8), 1'000'000'000'000LL, Found{kReplyAt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory own("vidav-returning-case");
        const auto path = own.path() / "t.jsonl";
        testing::writeFile(path, real);
        testing::AppStateFixture run(
            [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); });
        run.settings.setValue("returnWindowHours", JSONValue(c.windowHours));
        run.clock.set(kReplyAt + c.since);
        run.addCard("s", AgentActivity::idle);
        run.state->returning().stamp("s", path.string());
        const std::optional<TimePoint> expected = std::visit(
            [](const auto& newest) -> std::optional<TimePoint> {
                if constexpr (std::is_same_v<std::decay_t<decltype(newest)>, Unknown>)
                    return std::nullopt;
                else
                    return newest.at;
            },
            c.answer);
        EXPECT_EQ(run.state->cards().at("s").lastRealInteractionAt, expected);
        EXPECT_EQ(run.state->returning().memo().entries().at(path.string()).value, c.answer);
        EXPECT_EQ(run.state->hiddenSessionIds().contains("s"), c.hidden);
    }
}

} // namespace
} // namespace vidav
