// The desktop chat app's chat cards on the real state and status driver: a store reading of one conversation
// makes its card through the discovery merge and moves it through turns and asks; the window side's memory
// makes a reading stale; an answer the window lost is ended by the store; and the conversations the chat
// store reader finds in a store Chromium wrote become cards.
#include "AppStateTestSupport.h"

#include "TestPaths.h"
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AppStateFixture;
using ChatKind = ClaudechatActivity::Kind;

/// A conversation as the store reader decodes it.
struct ChatReading {
    DecodedConversation conversation;

    explicit ChatReading(std::string id, TimePoint at) {
        conversation.id = std::move(id);
        conversation.title = "  Plan   the trip ";
        conversation.lastActivityAt = at;
        conversation.lastMessageRole = MessageRole::assistant;
    }
    ChatReading& running() {
        conversation.isRunning = true;
        return *this;
    }
    ChatReading& answered(bool endsWithQuestion = false) {
        conversation.isRunning = false;
        conversation.lastMessageComplete = true;
        conversation.endsWithQuestion = endsWithQuestion;
        return *this;
    }
    ChatReading& asking(PromptKind kind) {
        conversation.awaitingInput = kind;
        return *this;
    }
    ChatReading& userSpokeLast() {
        conversation.isRunning = false;
        conversation.lastMessageRole = MessageRole::human;
        return *this;
    }
    ChatReading& linked(std::string id) {
        conversation.linkedSessionIds.push_back(std::move(id));
        return *this;
    }
    ChatReading& transcriptAt(TimePoint at) {
        conversation.transcriptActivityAt = at;
        return *this;
    }
};

/// The real state with the chat card "claudechat:c1" in view, and what the tests read of it.
struct ChatCardsHarness {
    static constexpr const char* cardId = "claudechat:c1";

    AppState& state() { return *fixture.state; }
    ChatReading reading() { return ChatReading("c1", fixture.clock.now() - 10s); }
    void apply(const ChatReading& read, std::optional<TimePoint> readStartedAt = std::nullopt) {
        const DecodedConversation& conversation = read.conversation;
        state().claudechatCards().applyState(ClaudechatState::derive(conversation),
                                             "claudechat:" + conversation.id, conversation, readStartedAt);
    }
    const SessionSnapshot& card() { return state().cards().at(cardId); }
    std::vector<std::string> promptIds() {
        std::vector<std::string> ids;
        for (const OpenPrompt& prompt : card().openPrompts)
            ids.push_back(prompt.id);
        return ids;
    }
    ClaudechatCardTables& tables() { return state().claudechatCards().tables(); }
    std::size_t chimes() const {
        return static_cast<std::size_t>(std::ranges::count(fixture.sounds->played, "Virare chime"));
    }
    std::vector<std::string> chatLogLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : fixture.logLines)
            if (line.starts_with("claudechat: "))
                lines.push_back(line);
        return lines;
    }

    AppStateFixture fixture;
};

class ChatCardsTest : public ::testing::Test, public ChatCardsHarness {};

TEST_F(ChatCardsTest, AReadingMakesTheCardAndMovesItThroughTurnsAndAsks) {
    apply(reading().running());
    ASSERT_TRUE(state().cards().contains(cardId));
    EXPECT_EQ(card().source, "claudechat");
    EXPECT_EQ(card().status, AgentActivity::working);
    EXPECT_EQ(card().claudechatTitle, "Plan the trip") << "the cleaned title";
    EXPECT_EQ(card().claudechatLastActivityAt, fixture.clock.now() - 10s);
    EXPECT_EQ(tables().turnStartedAt.at(cardId), fixture.clock.now());
    EXPECT_EQ(tables().storeActivity.at(cardId), ClaudechatActivity::working());

    fixture.clock.advance(5s);
    apply(reading().answered(true));
    EXPECT_EQ(card().status, AgentActivity::finishedFlare);
    EXPECT_TRUE(card().claudechatEndsWithQuestion);
    EXPECT_EQ(state().surface(), ZidizeSurface::completionCard(cardId)) << "the turn end earned a completion";

    // An ask on a card that was watched and not waiting: the chime, and the panel opens over the completion.
    apply(reading().asking(PromptKind::question));
    EXPECT_EQ(promptIds(), std::vector<std::string>{"claudechat-store:question:" + std::string(cardId)});
    EXPECT_EQ(card().status, AgentActivity::needsInput);
    EXPECT_EQ(chimes(), 1U);
    EXPECT_EQ(state().surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(state().activeSessionId(), cardId);

    // The chat now asks a permission: the question goes first, then the permission opens, silently since
    // the card already waited.
    apply(reading().asking(PromptKind::permission));
    EXPECT_EQ(promptIds(), std::vector<std::string>{"claudechat-store:permission:" + std::string(cardId)});
    EXPECT_EQ(chimes(), 1U);
    apply(reading().asking(PromptKind::permission));
    EXPECT_EQ(promptIds().size(), 1U) << "an ask already open is not opened twice";

    apply(reading().userSpokeLast());
    EXPECT_TRUE(card().openPrompts.empty());
    EXPECT_NE(card().status, AgentActivity::needsInput);
}

TEST_F(ChatCardsTest, AnAskOnANewCardOrADismissedOneOpensNothingLoud) {
    apply(reading().asking(PromptKind::permission));
    EXPECT_EQ(promptIds(), std::vector<std::string>{"claudechat-store:permission:" + std::string(cardId)});
    EXPECT_EQ(chimes(), 0U) << "the card was new in this read";
    EXPECT_EQ(state().surface(), ZidizeSurface::collapsed());

    apply(reading().answered());
    state().updateSessions([](SessionMap& cards) { cards.at(cardId).needsYouDismissLatch = true; });
    apply(reading().asking(PromptKind::question));
    EXPECT_TRUE(card().openPrompts.empty()) << "the user dismissed its needs-you state";
    state().claudechatCards().openWindowAsk(cardId, fixture.clock.now(), true);
    EXPECT_TRUE(card().openPrompts.empty());
    EXPECT_EQ(chimes(), 0U);
}

TEST_F(ChatCardsTest, TheReportReleasesOnlyWhatTheStoreNoLongerHolds) {
    apply(reading().running());
    apply(ChatReading("c2", fixture.clock.now()).running());
    state().claudechatCards().openStoreAsk(cardId, PromptKind::permission, fixture.clock.now(), false);
    state().claudechatCards().openStoreAsk("claudechat:c2", PromptKind::question, fixture.clock.now(), false);
    const auto held = [&](const std::string& id) { return state().cards().at(id).openPrompts.size(); };

    state().claudechatCards().releaseStoreAsksNoLongerHeld(std::nullopt, {});
    EXPECT_EQ(held(cardId) + held("claudechat:c2"), 2U) << "a report that did not tell keeps every ask";

    state().claudechatCards().releaseStoreAsksNoLongerHeld(
        std::map<std::string, PromptKind>{{"c1", PromptKind::permission}}, {cardId, "claudechat:c2"});
    EXPECT_EQ(held(cardId), 1U) << "still asking that kind";
    EXPECT_EQ(held("claudechat:c2"), 0U);
    EXPECT_EQ(state().cards().at("claudechat:c2").status, AgentActivity::working) << "still kept by the read";

    // Outside the read's live cards a released working card's observation ends.
    state().claudechatCards().releaseStoreAsksNoLongerHeld(std::map<std::string, PromptKind>{}, {});
    EXPECT_EQ(held(cardId), 0U);
    EXPECT_EQ(card().status, AgentActivity::idle);
    EXPECT_TRUE(card().unobservedRestPending);

    state().claudechatCards().openStoreAsk("claudechat:c2", PromptKind::permission, fixture.clock.now(),
                                           false);
    state().claudechatCards().resolveEveryStoreAsk();
    EXPECT_EQ(held("claudechat:c2"), 0U);
    EXPECT_FALSE(state().claudechatCards().resolveStoreAsks("claudechat:c2", std::nullopt));
    EXPECT_FALSE(state().claudechatCards().resolveStoreAsks("gone", std::nullopt));
}

TEST_F(ChatCardsTest, TheWindowAskIsTheLegacyPermissionAndClearsOnce) {
    apply(reading().running());
    EXPECT_FALSE(state().claudechatCards().clearWindowAsk(cardId)) << "none to clear";
    state().claudechatCards().openWindowAsk(cardId, fixture.clock.now(), true);
    EXPECT_EQ(promptIds(), std::vector<std::string>{"legacy:permission:" + std::string(cardId)});
    EXPECT_EQ(chimes(), 1U);
    EXPECT_EQ(state().surface(), ZidizeSurface::sessionList());
    state().claudechatCards().openWindowAsk(cardId, fixture.clock.now(), true);
    EXPECT_EQ(chimes(), 1U) << "already open";
    EXPECT_TRUE(state().claudechatCards().clearWindowAsk(cardId));
    EXPECT_TRUE(card().openPrompts.empty());
    EXPECT_FALSE(state().claudechatCards().clearWindowAsk(cardId));
    EXPECT_FALSE(state().claudechatCards().clearWindowAsk("gone"));
}

TEST_F(ChatCardsTest, TheWindowsMemoryDecidesWhetherAReadingIsStale) {
    struct Row {
        std::string name;
        bool startsWorking; ///< the card is still at work when the reading lands, else it has answered
        std::function<ChatReading(ChatReading)> read;
        /// Sets the window side's tables (and the card) given the read's start.
        std::function<void(ChatCardsHarness&, TimePoint)> window;
        AgentActivity after;
        bool recorded; ///< the store's bookkeeping took the reading
        bool asks;
    };
    const auto endedAt = [](Duration offset) {
        return [offset](ChatCardsHarness& t, TimePoint start) {
            t.tables().windowEndedAt[cardId] = start + offset;
        };
    };
    const auto fusedTurnAt = [](Duration offset) {
        return [offset](ChatCardsHarness& t, TimePoint start) {
            t.tables().turnStartedAt[cardId] = start + offset;
        };
    };
    const auto none = [](ChatCardsHarness&, TimePoint) {};
    const std::vector<Row> rows = {
        {"working, the window saw the end after the read began", false,
         [](ChatReading r) { return r.running(); }, endedAt(1s), AgentActivity::finishedFlare, false, false},
        {"working, the window saw the end as the read began", false,
         [](ChatReading r) { return r.running(); }, endedAt(0s), AgentActivity::finishedFlare, false, false},
        {"working, the window saw the end before the read", false, [](ChatReading r) { return r.running(); },
         endedAt(-1s), AgentActivity::working, true, false},
        {"an ask, the window saw the chat go on after the read began", false,
         [](ChatReading r) { return r.asking(PromptKind::permission); },
         [](ChatCardsHarness& t, TimePoint start) { t.tables().windowResumedAt[cardId] = start; },
         AgentActivity::finishedFlare, false, false},
        {"an ask, the window saw the chat go on before the read", false,
         [](ChatReading r) { return r.asking(PromptKind::permission); },
         [](ChatCardsHarness& t, TimePoint start) { t.tables().windowResumedAt[cardId] = start - 1s; },
         AgentActivity::needsInput, true, true},
        {"your turn while the window streams", true, [](ChatReading r) { return r.answered(); },
         [](ChatCardsHarness& t, TimePoint) { t.tables().windowStreaming.insert(cardId); },
         AgentActivity::working, true, false},
        {"an ask while the window streams", true,
         [](ChatReading r) { return r.asking(PromptKind::question); },
         [](ChatCardsHarness& t, TimePoint) { t.tables().windowStreaming.insert(cardId); },
         AgentActivity::working, true, false},
        {"fused, idle, read before the current turn began", true,
         [](ChatReading r) { return r.userSpokeLast().linked("cse_abc"); }, fusedTurnAt(1s),
         AgentActivity::working, false, false},
        {"fused, idle, read after the current turn began", true,
         [](ChatReading r) { return r.userSpokeLast().linked("cse_abc"); }, fusedTurnAt(-1s),
         AgentActivity::finishedFlare, true, false},
        {"not fused, idle, read before the current turn began", true,
         [](ChatReading r) { return r.userSpokeLast().linked("ab12"); }, fusedTurnAt(1s),
         AgentActivity::finishedFlare, true, false},
        {"no read start: never stale", false, [](ChatReading r) { return r.running(); }, none,
         AgentActivity::working, true, false},
    };
    for (const Row& row : rows) {
        ChatCardsHarness t;
        // A card that answered, or for the fused and streaming rows one still at work.
        t.apply(t.reading().running());
        t.fixture.clock.advance(1s);
        if (!row.startsWorking)
            t.apply(t.reading().answered());
        const TimePoint start = t.fixture.clock.now() - 2s;
        row.window(t, start);
        t.tables().storeActivity.erase(cardId);
        t.fixture.clock.advance(1s);
        const TimePoint landed = t.fixture.clock.now();
        const std::optional<TimePoint> readStart =
            row.name.starts_with("no read start") ? std::nullopt : std::optional<TimePoint>(start);
        ChatReading read = row.read(t.reading());
        read.conversation.title = "Next title";
        t.apply(read, readStart);
        EXPECT_EQ(t.card().status, row.after) << row.name;
        EXPECT_EQ(t.tables().storeActivity.contains(cardId), row.recorded) << row.name;
        if (row.recorded) {
            EXPECT_EQ(t.tables().storeReadAt.at(cardId), readStart.value_or(landed)) << row.name;
        }
        EXPECT_EQ(!t.card().openPrompts.empty(), row.asks) << row.name;
        EXPECT_EQ(t.card().claudechatTitle, "Next title")
            << row.name << ": the display runs on every landing";
        EXPECT_EQ(t.card().lastActivity, landed) << row.name;
    }
}

TEST_F(ChatCardsTest, OnlyATurnStartedFromRestStampsItsStart) {
    apply(reading().answered());
    const TimePoint started = fixture.clock.now();
    apply(reading().running());
    EXPECT_EQ(tables().turnStartedAt.at(cardId), started);
    fixture.clock.advance(30s);
    apply(reading().running());
    EXPECT_EQ(tables().turnStartedAt.at(cardId), started) << "a working card keeps its turn's start";
}

TEST(ChatCardsLostAnswerTest, TheStoreEndsAnAnswerTheWindowLostOnceAndArmsTheSettle) {
    constexpr const char* cardId = ChatCardsHarness::cardId;
    for (const bool hidden : {false, true}) {
        ChatCardsHarness t;
        t.fixture.visibility->hidden = hidden ? std::set<std::string>{cardId} : std::set<std::string>{};
        t.apply(t.reading().running());
        t.state().updateSessions([&](SessionMap& cards) { cards.at(cardId).turnStartedByHuman = true; });
        // The window lost the answer; nobody watched it end, so the card rests quietly.
        const TimePoint lostAt = t.fixture.clock.now();
        t.tables().windowLostAnswerSince[cardId] = lostAt;
        t.state().promptInput(StatusInput::observationEnded(), cardId);
        ASSERT_EQ(t.card().status, AgentActivity::idle);
        ASSERT_TRUE(t.card().unobservedRestPending);

        const ChatReading early = t.reading().answered().transcriptAt(lostAt - 1s);
        EXPECT_FALSE(t.state().claudechatCards().storeEndsTheAnswerTheWindowLost(
            ClaudechatActivity::yourTurn(false), early.conversation, cardId))
            << "the transcript moved before the window lost the answer";
        t.fixture.clock.advance(3s);
        t.apply(t.reading().answered().transcriptAt(lostAt + 1s), t.fixture.clock.now());
        EXPECT_EQ(t.card().status, AgentActivity::finishedFlare);
        EXPECT_FALSE(t.tables().windowLostAnswerSince.contains(cardId));
        EXPECT_EQ(t.chatLogLines(),
                  std::vector<std::string>{"claudechat: " +
                                           std::string(ClaudechatCardChannel::lostAnswerEndedLine)});
        EXPECT_EQ(t.state().surface() == ZidizeSurface::completionCard(cardId), !hidden);
        t.fixture.queue.advance(5s);
        EXPECT_EQ(std::ranges::count(t.fixture.sounds->played, "Vidav.SessionSettled"), hidden ? 0 : 1)
            << "hidden=" << hidden;
    }
}

TEST_F(ChatCardsTest, FusedChatsAreThoseLinkingACloudTask) {
    EXPECT_FALSE(ClaudechatCardChannel::conversationIsFused(reading().conversation));
    EXPECT_FALSE(ClaudechatCardChannel::conversationIsFused(reading().linked("ab12").conversation));
    EXPECT_TRUE(
        ClaudechatCardChannel::conversationIsFused(reading().linked("ab12").linked("cse_x1").conversation));
    tables().cloudLinks["c1"] = {"cse_x1"};
    EXPECT_TRUE(state().claudechatCards().cardIsFused("claudechat:C1"))
        << "links are kept by the lower-case id";
    EXPECT_FALSE(state().claudechatCards().cardIsFused("claudechat:c2"));
    EXPECT_FALSE(state().claudechatCards().cardIsFused("virare:c1"));
}

TEST_F(ChatCardsTest, BadInputChangesNoCard) {
    ChatReading nameless("", fixture.clock.now());
    apply(nameless.running());
    EXPECT_TRUE(state().cards().empty());
    EXPECT_EQ(chatLogLines().size(), 1U);
    state().claudechatCards().landActivity(ClaudechatActivity::working(), "claudechat:gone", false);
    state().claudechatCards().openStoreAsk("claudechat:gone", PromptKind::question, fixture.clock.now(),
                                           true);
    state().claudechatCards().releaseStoreAsksNoLongerHeld(std::map<std::string, PromptKind>{},
                                                           {"claudechat:gone"});
    // A store ask is only for chat cards.
    fixture.addCard("terminal", AgentActivity::working);
    state().claudechatCards().openStoreAsk("terminal", PromptKind::question, fixture.clock.now(), true);
    EXPECT_TRUE(state().cards().at("terminal").openPrompts.empty());
    EXPECT_EQ(state().cards().size(), 1U);
    EXPECT_EQ(chimes(), 0U);
}

/// The store Chromium wrote for the chat app's page, as a read at 2026-12-01T12:00:00Z finds it.
TEST(ChatCardsRealStoreTest, ConversationsOfAStoreChromiumWroteBecomeCards) {
    namespace fs = std::filesystem;
    const TimePoint readAt = parseISO8601("2026-12-01T12:00:00Z").value();
    testing::TemporaryDirectory home("chat-cards");
    testing::ScopedVariable tmpdir("TMPDIR");
    const fs::path profile = home.path() / "IndexedDB";
    fs::copy(fs::path(testing::paths::ownFixtures) / "Claudechat" / "ChatStore", profile,
             fs::copy_options::recursive);
    // Checked out files carry the checkout's times: give the blobs the times the page wrote them at.
    for (const auto& item : fs::recursive_directory_iterator(profile / "http_127.0.0.1_8766.indexeddb.blob"))
        if (item.is_regular_file())
            fs::last_write_time(item.path(), std::chrono::file_clock::from_sys(readAt - 1min));
    fs::create_directories(home.path() / "tmp");
    ::setenv("TMPDIR", (home.path() / "tmp").c_str(), 1);
    const auto report = SystemClaudechatStoreReader(profile, "http_127.0.0.1_8766")
                            .readRecentReport(readAt, ClaudechatStoreReader::Window{1800}, true);
    ASSERT_TRUE(report.conversations);
    ASSERT_FALSE(report.conversations->empty());

    AppStateFixture fixture;
    std::vector<DecodedConversation> byId = *report.conversations;
    std::ranges::sort(byId, {}, &DecodedConversation::id);
    for (const DecodedConversation& conversation : byId)
        fixture.state->claudechatCards().applyState(ClaudechatState::derive(conversation),
                                                    "claudechat:" + conversation.id, conversation, readAt);
    ASSERT_EQ(fixture.state->cards().size(), byId.size());
    std::map<std::string, std::string> titles;
    for (const DecodedConversation& conversation : byId) {
        const SessionSnapshot& card = fixture.state->cards().at("claudechat:" + conversation.id);
        EXPECT_EQ(card.source, "claudechat");
        EXPECT_EQ(card.claudechatLastActivityAt, conversation.lastActivityAt);
        titles[conversation.id] = card.claudechatTitle.value_or("(none)");
        const ClaudechatActivity activity = ClaudechatState::derive(conversation).activity;
        switch (activity.kind) {
        case ChatKind::working:
            EXPECT_EQ(card.status, AgentActivity::working) << conversation.id;
            break;
        case ChatKind::needsYou:
            EXPECT_EQ(card.status, AgentActivity::needsInput) << conversation.id;
            ASSERT_EQ(card.openPrompts.size(), 1U);
            EXPECT_EQ(card.openPrompts.front().id,
                      ClaudechatCards::storeAskId(activity.prompt, "claudechat:" + conversation.id));
            break;
        case ChatKind::yourTurn:
        case ChatKind::idle:
            EXPECT_TRUE(card.openPrompts.empty()) << conversation.id;
            EXPECT_NE(card.status, AgentActivity::working) << conversation.id;
            break;
        }
    }
    const auto id = [](int n) {
        std::string text("c1000000-0000-4000-8000-0000000000");
        text.append(n < 10 ? "0" : "").append(std::to_string(n));
        return text;
    };
    EXPECT_EQ(titles, (std::map<std::string, std::string>{{id(1), "Plan the trip"},
                                                          {id(2), "(none)"},
                                                          {id(6), "Read the crash log"},
                                                          {id(7), "Tax questions"},
                                                          {id(8), "Refactor the parser"},
                                                          {id(10), "Deploy"}}));
    EXPECT_EQ(fixture.sounds->played, std::vector<std::string>{}) << "every card was new in this read";
}

} // namespace
} // namespace vidav
