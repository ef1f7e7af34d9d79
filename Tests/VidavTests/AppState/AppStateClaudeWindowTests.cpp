// The chat window's reports on the chat cards of the real state: answers streaming and ending in view, lost
// from view, kept or paused by the store; permission cards opening and clearing the window's ask; the chat
// source switched off; and the observer, which is built only when useful and, over this desktop's
// accessibility layer, never ticks or logs. Chat cards are made the way the store side makes them.
#include "AppStateTestSupport.h"
#include "Vidav/Claudechat/ClaudechatWindowChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AppStateFixture;

constexpr std::string_view windowChatA = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr std::string_view windowChatB = "9b2c1a7e-0000-4000-8000-00000000000b";

std::string windowCardId(std::string_view conversation) {
    std::string id("claudechat:");
    id.append(conversation);
    return id;
}

ClaudeWindowReading inView(std::string_view conversation, bool streaming, bool awaiting = false) {
    return {std::string(conversation), streaming, awaiting};
}

class ClaudeWindowReportsTest : public ::testing::Test {
protected:
    AppStateFixture fixture;

    ClaudeWindowReportsTest() { fixture.settings.setValue("cli_enabled_claudechat", true); }

    AppState& state() { return *fixture.state; }
    TimePoint now() const { return fixture.clock.now(); }
    ClaudechatCardTables& tables() { return state().claudechatCards().tables(); }
    const SessionSnapshot& card(std::string_view conversation) {
        return state().cards().at(windowCardId(conversation));
    }

    /// A chat card as a store read makes it, the store's reading being `activity`.
    void chatCard(std::string_view conversation, ClaudechatActivity activity, TimePoint lastActivity) {
        DecodedConversation read;
        read.id = std::string(conversation);
        read.title = "Chat";
        read.lastActivityAt = lastActivity;
        read.lastMessageRole = MessageRole::assistant;
        read.isRunning = activity.kind == ClaudechatActivity::Kind::working;
        if (activity.kind == ClaudechatActivity::Kind::needsYou)
            read.awaitingInput = activity.prompt;
        state().claudechatCards().applyState({activity, "Chat"}, windowCardId(conversation), read, now());
    }
    void chatCard(std::string_view conversation,
                  ClaudechatActivity activity = ClaudechatActivity::yourTurn(false)) {
        chatCard(conversation, activity, now() - 1min);
    }
    void report(const ClaudeWindowReport& report) {
        fixture.clock.advance(2s);
        state().claudechatWindow().applyReport(report, now());
    }
    void observed(std::vector<ClaudeWindowReading> readings) {
        report(ClaudeWindowReport::observed(std::move(readings)));
    }
    std::vector<std::string> windowLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : fixture.logLines)
            if (line.starts_with("claudechat: claude window: "))
                lines.push_back(line.substr(std::string_view("claudechat: ").size()));
        return lines;
    }
    bool holds(std::string_view conversation, const std::string& promptId) {
        const auto& prompts = card(conversation).openPrompts;
        return std::ranges::any_of(prompts, [&](const OpenPrompt& prompt) { return prompt.id == promptId; });
    }
    std::string windowAsk(std::string_view conversation) {
        return SessionSnapshot::legacyPromptId(PromptKind::permission, windowCardId(conversation));
    }
    long chimes() const { return std::ranges::count(fixture.sounds->played, "Virare chime"); }
};

TEST_F(ClaudeWindowReportsTest, AnAnswerEndingInViewIsSeenAndCounted) {
    chatCard(windowChatA);
    observed({inView(windowChatA, true)});
    EXPECT_EQ(card(windowChatA).status, AgentActivity::working);
    EXPECT_EQ(tables().windowStreaming, std::set<std::string>{windowCardId(windowChatA)});
    observed({inView(windowChatA, false)});
    EXPECT_NE(card(windowChatA).status, AgentActivity::working);
    EXPECT_EQ(tables().windowEndedAt.at(windowCardId(windowChatA)), now());
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"claude window: answer end seen; since launch seen 1, lost 0, "
                                       "ended by the store 0, kept by the store 0"});
}

TEST_F(ClaudeWindowReportsTest, AnAnswerVanishingWhileWorkingIsLostWithTheReportsReason) {
    chatCard(windowChatA);
    observed({inView(windowChatA, true)});
    report(ClaudeWindowReport::closed());
    EXPECT_NE(card(windowChatA).status, AgentActivity::working) << "observation ended";
    EXPECT_TRUE(tables().windowShown.empty());
    ASSERT_EQ(windowLines().size(), 1U);
    EXPECT_EQ(windowLines()[0],
              "claude window: answer lost before its end, card rested calmly (the gate closed); "
              "since launch seen 0, lost 1, ended by the store 0, kept by the store 0");

    // Then three ends seen in view: the counts run on.
    for (int answer = 0; answer < 3; ++answer) {
        observed({inView(windowChatA, true)});
        observed({inView(windowChatA, false)});
    }
    EXPECT_EQ(windowLines().back(),
              "claude window: answer end seen; since launch seen 3, lost 1, ended by the store "
              "0, kept by the store 0");

    observed({inView(windowChatA, true)});
    report(ClaudeWindowReport::warming());
    EXPECT_TRUE(windowLines().back().starts_with(
        "claude window: answer lost before its end, card rested calmly (the window warming up); "))
        << windowLines().back();
}

TEST_F(ClaudeWindowReportsTest, TheStoreKeepsOrPausesAnAnswerTheWindowStopsShowing) {
    chatCard(windowChatA, ClaudechatActivity::working());
    chatCard(windowChatB, ClaudechatActivity::yourTurn(false));
    observed({inView(windowChatA, true), inView(windowChatB, true)});
    tables().storeActivity.insert_or_assign(windowCardId(windowChatB),
                                            ClaudechatActivity::needsYou(PromptKind::question));
    observed({inView(windowChatA, false), inView(windowChatB, false)});

    EXPECT_EQ(card(windowChatA).status, AgentActivity::working) << "kept by the store";
    const std::string questionAsk =
        ClaudechatCards::storeAskId(PromptKind::question, windowCardId(windowChatB));
    EXPECT_TRUE(holds(windowChatB, questionAsk)) << "the store ask opens";
    EXPECT_EQ(card(windowChatB).status, AgentActivity::needsInput);
    const auto lines = windowLines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0],
              "claude window: answer end kept, the store still calls the chat running; since launch seen 0, "
              "lost 0, ended by the store 0, kept by the store 1");
    EXPECT_TRUE(
        lines[1].starts_with("claude window: answer paused, the store shows Claude waiting for the user; "));
}

TEST_F(ClaudeWindowReportsTest, APermissionCardChimesOnlyOnAChatAlreadyShown) {
    chatCard(windowChatA);
    chatCard(windowChatB);
    observed({inView(windowChatA, false)});
    const long before = chimes();
    observed({inView(windowChatA, true, true), inView(windowChatB, false, true)});

    EXPECT_TRUE(holds(windowChatA, windowAsk(windowChatA)));
    EXPECT_TRUE(holds(windowChatB, windowAsk(windowChatB)));
    EXPECT_EQ(chimes(), before + 1) << "the chat that was shown chimes; the one that was not opens silently";
    EXPECT_EQ(tables().windowAsking,
              (std::set<std::string>{windowCardId(windowChatA), windowCardId(windowChatB)}));
    EXPECT_EQ(tables().windowStreaming, tables().windowAsking) << "awaiting alone counts as streaming";
    EXPECT_EQ(state().claudechatPermissionAnswerHintKey(windowCardId(windowChatA)),
              "claudechat_permission_answer_hint");

    observed({inView(windowChatA, true), inView(windowChatB, false)});
    EXPECT_FALSE(holds(windowChatA, windowAsk(windowChatA)));
    EXPECT_EQ(state().claudechatPermissionAnswerHintKey(windowCardId(windowChatA)), std::nullopt);
}

TEST_F(ClaudeWindowReportsTest, APermissionCardVanishingMidStreamTurnsTheStoresPermissionIntoWork) {
    chatCard(windowChatA, ClaudechatActivity::needsYou(PromptKind::permission));
    const std::string storeAsk =
        ClaudechatCards::storeAskId(PromptKind::permission, windowCardId(windowChatA));
    ASSERT_TRUE(holds(windowChatA, storeAsk));
    observed({inView(windowChatA, true, true)});
    EXPECT_TRUE(holds(windowChatA, windowAsk(windowChatA)));
    EXPECT_FALSE(holds(windowChatA, storeAsk)) << "the window's ask replaces the store's";
    // A store read of the same moment still shows the permission waiting.
    tables().storeActivity.insert_or_assign(windowCardId(windowChatA),
                                            ClaudechatActivity::needsYou(PromptKind::permission));

    observed({inView(windowChatA, true)});
    EXPECT_FALSE(holds(windowChatA, windowAsk(windowChatA)));
    EXPECT_EQ(card(windowChatA).status, AgentActivity::working);
    EXPECT_EQ(tables().storeActivity.at(windowCardId(windowChatA)), ClaudechatActivity::working());
    EXPECT_EQ(tables().windowResumedAt.at(windowCardId(windowChatA)), now());
}

TEST_F(ClaudeWindowReportsTest, WithTheSourceOffAReportEmptiesTheWindowSetsAndEndsTheAsks) {
    chatCard(windowChatA);
    observed({inView(windowChatA, true, true)});
    ASSERT_TRUE(holds(windowChatA, windowAsk(windowChatA)));
    tables().windowLostAnswerSince.insert_or_assign(windowCardId(windowChatA), now());
    fixture.settings.setValue("cli_enabled_claudechat", false);
    observed({inView(windowChatA, true, true)});

    EXPECT_TRUE(tables().windowShown.empty());
    EXPECT_TRUE(tables().windowStreaming.empty());
    EXPECT_TRUE(tables().windowAsking.empty());
    EXPECT_TRUE(tables().windowLostAnswerSince.empty());
    EXPECT_FALSE(holds(windowChatA, windowAsk(windowChatA)));
    EXPECT_NE(card(windowChatA).status, AgentActivity::needsInput);
    EXPECT_TRUE(windowLines().empty()) << "no end path is logged";
}

TEST_F(ClaudeWindowReportsTest, AReadingFindsItsCardInAnyCaseAndIgnoresStaleOrUnknownChats) {
    const std::string upper = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    chatCard(upper);
    chatCard(windowChatB, ClaudechatActivity::yourTurn(false), now() - 1800s);
    observed({inView(windowChatA, true), inView(windowChatB, true),
              inView("00000000-0000-4000-8000-000000000000", true),
              ClaudeWindowReading{std::nullopt, true, false}});
    EXPECT_EQ(tables().windowShown, std::set<std::string>{windowCardId(upper)});
    EXPECT_EQ(state().cards().at(windowCardId(upper)).status, AgentActivity::working);
    EXPECT_FALSE(state().cards().contains(windowCardId("00000000-0000-4000-8000-000000000000")))
        << "the window never makes a card";
}

TEST_F(ClaudeWindowReportsTest, TheObserverIsBuiltOnlyWhenUsefulAndOverThisDesktopNeverTicksOrLogs) {
    state().services().desktopChat->reconcileClaudeWindowObserver(now());
    EXPECT_EQ(state().claudechatWindow().observer(), nullptr) << "no chat card";
    chatCard(windowChatA, ClaudechatActivity::working(), now() - 1800s);
    state().services().desktopChat->reconcileClaudeWindowObserver(now());
    EXPECT_EQ(state().claudechatWindow().observer(), nullptr) << "no chat card active within 1800 s";

    chatCard(windowChatB, ClaudechatActivity::working());
    fixture.settings.setValue("cli_enabled_claudechat", false);
    state().services().desktopChat->reconcileClaudeWindowObserver(now());
    EXPECT_EQ(state().claudechatWindow().observer(), nullptr) << "the source is off";

    fixture.settings.setValue("cli_enabled_claudechat", true);
    const ClaudeWindowAppFacts facts = state().claudechatWindow().appFacts(now());
    EXPECT_EQ(facts.answeringChats, std::set<std::string>{std::string(windowChatB)});
    state().startSessionDiscovery();
    for (int sweep = 0; sweep < 3; ++sweep)
        fixture.queue.advance(3s);
    ClaudeWindowObserver* observer = state().claudechatWindow().observer();
    ASSERT_NE(observer, nullptr);
    EXPECT_FALSE(observer->isPolling());
    EXPECT_EQ(observer->pending(), 0);
    EXPECT_TRUE(windowLines().empty());
    state().stopSessionDiscovery();
    EXPECT_EQ(state().claudechatWindow().observer(), nullptr) << "dropped when discovery stops";
}

} // namespace
} // namespace vidav
