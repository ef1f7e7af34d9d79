// A change record of a card's transcript applied to the card through the real AppState and status driver.
#include "Tests/VidavTests/Transcripts/TranscriptTestSupport.h"
#include "Vidav/Transcripts/TranscriptChannel.h"
#include "Vidav/Transcripts/TranscriptDeltaApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::TranscriptStateFixture;

ConversationTailDelta record(const std::string& sessionId = "s") {
    ConversationTailDelta delta;
    delta.sessionId = sessionId;
    return delta;
}

TailErrorRecord rateLimit() {
    TailErrorRecord error;
    error.reason = "rate_limit";
    error.isRateLimit = true;
    error.sentence = "Limit reached";
    return error;
}

TailErrorRecord serverError() {
    TailErrorRecord error;
    error.reason = "server_error";
    return error;
}

TEST(TranscriptApplyTest, TheCasesOfOneRecord) {
    struct Case {
        const char* name;
        AgentActivity status;
        std::function<void(SessionSnapshot&)> prepare;
        std::function<void(ConversationTailDelta&)> fill;
        std::function<void(const SessionSnapshot&)> check;
        bool refreshes = false;
    };
    const std::vector<Case> cases = {
        {"activity only is stored and feeds nothing", AgentActivity::working, [](SessionSnapshot&) {},
         [](ConversationTailDelta& d) { d.hasActivity = true; },
         [](const SessionSnapshot& card) {
             EXPECT_EQ(card.lastActivity, testing::kAppStateStart + 1min);
             EXPECT_EQ(card.status, AgentActivity::working);
             EXPECT_TRUE(card.recentMessages.empty());
         }},
        {"an equal prompt adds nothing", AgentActivity::working,
         [](SessionSnapshot& card) {
             card.lastUserPrompt = "fix it";
             card.addRecentMessage(ChatMessage(true, "fix it"), 10);
         },
         [](ConversationTailDelta& d) { d.lastUserPrompt = "fix it"; },
         [](const SessionSnapshot& card) {
             EXPECT_EQ(testing::markedRows(card), std::vector<std::string>{"> fix it"});
         }},
        {"a new prompt equal to the last user row adds no row", AgentActivity::working,
         [](SessionSnapshot& card) { card.addRecentMessage(ChatMessage(true, "again"), 10); },
         [](ConversationTailDelta& d) { d.lastUserPrompt = "again"; },
         [](const SessionSnapshot& card) {
             EXPECT_EQ(card.lastUserPrompt, "again");
             EXPECT_EQ(testing::markedRows(card), std::vector<std::string>{"> again"});
         }},
        {"the eleventh row drops the oldest", AgentActivity::working,
         [](SessionSnapshot& card) {
             for (int k = 0; k < 10; ++k)
                 card.addRecentMessage(ChatMessage(k % 2 == 0, "row " + std::to_string(k)), 10);
         },
         [](ConversationTailDelta& d) { d.lastAssistantMessage = "row 10"; },
         [](const SessionSnapshot& card) {
             ASSERT_EQ(card.recentMessages.size(), 10u);
             EXPECT_EQ(card.recentMessages.front().text, "row 1");
             EXPECT_EQ(card.recentMessages.back().text, "row 10");
         }},
        {"an ended turn clears the tool and refreshes", AgentActivity::working,
         [](SessionSnapshot& card) { card.currentTool = "Bash"; },
         [](ConversationTailDelta& d) { d.turnStatus = ConversationTurnStatus::idle; },
         [](const SessionSnapshot& card) {
             EXPECT_FALSE(card.currentTool.has_value());
             EXPECT_NE(card.status, AgentActivity::working);
         },
         true},
        {"a usage limit while working stalls the card", AgentActivity::working, [](SessionSnapshot&) {},
         [](ConversationTailDelta& d) { d.tailErrorRecord = rateLimit(); },
         [](const SessionSnapshot& card) {
             EXPECT_TRUE(card.limitStall.has_value());
             EXPECT_EQ(card.lastTailError, rateLimit());
         }},
        {"a server error while working makes the card wait", AgentActivity::working, [](SessionSnapshot&) {},
         [](ConversationTailDelta& d) { d.tailErrorRecord = serverError(); },
         [](const SessionSnapshot& card) { EXPECT_TRUE(card.serverWait.has_value()); }},
        {"a usage limit while idle is only stored", AgentActivity::idle, [](SessionSnapshot&) {},
         [](ConversationTailDelta& d) { d.tailErrorRecord = rateLimit(); },
         [](const SessionSnapshot& card) {
             EXPECT_FALSE(card.limitStall.has_value());
             EXPECT_EQ(card.lastTailError, rateLimit());
         }},
        {"a usage limit of an earlier episode is only stored", AgentActivity::working,
         [](SessionSnapshot&) {},
         [](ConversationTailDelta& d) {
             auto old = rateLimit();
             old.occurredAt = testing::kAppStateStart - 1h;
             d.tailErrorRecord = old;
         },
         [](const SessionSnapshot& card) { EXPECT_FALSE(card.limitStall.has_value()); }},
        {"the same failure record is never reported twice", AgentActivity::working,
         [](SessionSnapshot& card) { card.lastTailError = rateLimit(); },
         [](ConversationTailDelta& d) { d.tailErrorRecord = rateLimit(); },
         [](const SessionSnapshot& card) { EXPECT_FALSE(card.limitStall.has_value()); }},
        {"a new real reply clears the stall and the wait and withdraws the failure", AgentActivity::working,
         [](SessionSnapshot& card) {
             card.limitStall = LimitStall::make("rate_limit", "Limit reached", std::nullopt,
                                                testing::kAppStateStart, LimitStall::Source::transcript);
             card.serverWait = ServerWait::make("server_error", std::nullopt, testing::kAppStateStart,
                                                ServerWait::Source::transcript);
             card.failure = FailureInfo{"API error", std::nullopt, testing::kAppStateStart};
         },
         [](ConversationTailDelta& d) { d.lastAssistantMessage = "Carrying on."; },
         [](const SessionSnapshot& card) {
             EXPECT_FALSE(card.limitStall.has_value());
             EXPECT_FALSE(card.serverWait.has_value());
             EXPECT_FALSE(card.failure.has_value());
         }},
        {"a reply together with a new failure clears nothing", AgentActivity::working,
         [](SessionSnapshot& card) {
             card.serverWait = ServerWait::make("server_error", std::nullopt, testing::kAppStateStart,
                                                ServerWait::Source::transcript);
             card.failure = FailureInfo{"API error", std::nullopt, testing::kAppStateStart};
         },
         [](ConversationTailDelta& d) {
             d.lastAssistantMessage = "Carrying on.";
             auto old = rateLimit();
             old.occurredAt = testing::kAppStateStart - 1h;
             d.tailErrorRecord = old;
         },
         [](const SessionSnapshot& card) {
             EXPECT_TRUE(card.serverWait.has_value());
             EXPECT_TRUE(card.failure.has_value());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptStateFixture f;
        SessionSnapshot& card = f.card("s", "claude", "", c.status);
        c.prepare(card);
        f.app.clock.advance(1min);
        const auto refreshes = f.state().derivedStateRefreshCount();
        ConversationTailDelta delta = record();
        c.fill(delta);
        f.state().transcriptChannel().applyDelta(delta);
        const SessionSnapshot& after = f.state().cards().at("s");
        c.check(after);
        if (c.refreshes) {
            EXPECT_EQ(f.state().derivedStateRefreshCount(), refreshes + 1);
        }
        if (std::string(c.name).starts_with("activity only")) {
            EXPECT_EQ(f.state().derivedStateRefreshCount(), refreshes);
        }
        // The controller hears of every record, with no events here.
        ASSERT_EQ(f.codex->controller.received.size(), 1u);
        EXPECT_TRUE(f.codex->controller.received[0].events.empty());
    }
}

TEST(TranscriptApplyTest, AnEqualPromptDoesNotMarkTheCardChanged) {
    TranscriptStateFixture f;
    f.card("s", "claude", "").lastUserPrompt = "same";
    const auto stamped = f.state().cards().at("s").lastActivity;
    f.app.clock.advance(1min);
    auto delta = record();
    delta.lastUserPrompt = "same";
    f.state().transcriptChannel().applyDelta(delta);
    EXPECT_EQ(f.state().cards().at("s").lastActivity, stamped);
}

TEST(TranscriptApplyTest, ARecordForARemovedCardDoesNothing) {
    TranscriptStateFixture f;
    auto delta = record("gone");
    delta.lastUserPrompt = "hello";
    delta.codexQuestionEvents.push_back(CodexQuestionLifecycleEvent::turnEnded(std::nullopt));
    f.state().transcriptChannel().applyDelta(delta);
    EXPECT_FALSE(f.state().cards().contains("gone"));
    EXPECT_TRUE(f.codex->controller.received.empty());
}

TEST(TranscriptApplyTest, InterruptsOfClaudeCardsAreFedAndLoggedOnce) {
    struct Case {
        const char* name;
        const char* cardSource;
        std::optional<std::string> cardPromptId;
        ClaudeTranscriptInterrupt interrupt;
        std::optional<std::string> line; ///< absent: nothing logged
    };
    const TimePoint start = testing::kAppStateStart;
    const std::vector<Case> cases = {
        {"a matching id ends the turn", "claude", "p1", ClaudeTranscriptInterrupt{"p1", start - 1500us, true},
         "transcript-interrupt session=s toolUse=true identity=match outcome=ended lagMs=2"},
        {"a half millisecond rounds away from zero", "claude", "p1",
         ClaudeTranscriptInterrupt{"p2", start - 2500us, false},
         "transcript-interrupt session=s toolUse=false identity=mismatch outcome=refused lagMs=3"},
        {"a card without a turn id and a future time give a negative lag", "claude", std::nullopt,
         ClaudeTranscriptInterrupt{"p1", start + 2500us, false},
         "transcript-interrupt session=s toolUse=false identity=noid outcome=ended lagMs=-3"},
        {"no id is matched by time", "claude", "p1",
         ClaudeTranscriptInterrupt{std::nullopt, start - 400us, false},
         "transcript-interrupt session=s toolUse=false identity=time outcome=ended lagMs=0"},
        {"no time gives no lag", "claude", "p1", ClaudeTranscriptInterrupt{std::nullopt, std::nullopt, false},
         "transcript-interrupt session=s toolUse=false identity=time outcome=refused lagMs=-"},
        {"a Codex card ignores it", "codex", "p1", ClaudeTranscriptInterrupt{"p1", start, false},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptStateFixture f;
        SessionSnapshot& card = f.card("s", c.cardSource, "");
        card.claudeTurnPromptId = c.cardPromptId;
        card.claudeTurnStartedAt = start - 1s;
        card.currentTool = "Bash";
        auto delta = record();
        delta.claudeInterrupt = c.interrupt;
        f.app.logLines.clear();
        f.state().transcriptChannel().applyDelta(delta);
        std::vector<std::string> logged;
        for (const auto& line : f.app.logLines)
            if (line.find("transcript-interrupt") != std::string::npos)
                logged.push_back(line);
        if (!c.line) {
            EXPECT_TRUE(logged.empty());
            continue;
        }
        EXPECT_EQ(logged, std::vector<std::string>{"AppState: " + *c.line});
        const SessionSnapshot& after = f.state().cards().at("s");
        if (after.isAtRest()) {
            EXPECT_FALSE(after.currentTool.has_value());
        }
    }
}

TEST(TranscriptApplyTest, AnInterruptWithAsksPendingIsHeld) {
    TranscriptStateFixture f;
    SessionSnapshot& card = f.card("s", "claude", "");
    card.claudeTurnPromptId = "p1";
    auto connection = f.app.queuePermission("s", "perm-1");
    (void)connection;
    f.state().updateSessions([&](SessionMap& cards) {
        cards.at("s").openPrompts.push_back(
            OpenPrompt{"perm-1", PromptKind::permission, PromptOrigin::socket, f.now()});
        cards.at("s").status = AgentActivity::needsInput;
    });
    auto delta = record();
    delta.claudeInterrupt = ClaudeTranscriptInterrupt{"p1", std::nullopt, true};
    f.state().transcriptChannel().applyDelta(delta);
    bool held = false;
    for (const auto& line : f.app.logLines)
        held = held || line.find("outcome=held") != std::string::npos;
    EXPECT_TRUE(held) << ::testing::PrintToString(f.app.logLines);
}

} // namespace
} // namespace vidav
