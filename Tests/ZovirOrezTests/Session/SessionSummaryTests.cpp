#include "ZovirOrez/Session/SessionSummary.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav {
namespace {

using namespace std::chrono;

const TimePoint kSummaryT0 = time_point_cast<Duration>(sys_days{2026y / December / 15}) + hours{9};

struct Card {
    std::string id;
    AgentActivity status;
    std::string source = "claude";
    bool archived = false;
    std::optional<PromptKind> prompt;
    int activeAtSecond = 0;
};

SessionMap sessionsOf(std::initializer_list<Card> cards) {
    SessionMap sessions;
    for (const auto& card : cards) {
        SessionSnapshot session(kSummaryT0, VidavClock{[] { return kSummaryT0; }});
        session.source = card.source;
        session.archived = card.archived;
        session.lastActivity = kSummaryT0 + seconds{card.activeAtSecond};
        if (card.prompt)
            session.openPrompt({"p-" + card.id, *card.prompt, PromptOrigin::socket, kSummaryT0}, kSummaryT0);
        session.status = card.status;
        sessions.emplace(card.id, session);
    }
    return sessions;
}

TEST(SessionSummary, NothingTakingPartGivesIdleClaude) {
    const SessionSummary empty{AgentActivity::idle, "claude", 0, 0};
    EXPECT_EQ(deriveSessionSummary({}), empty);
    EXPECT_EQ(deriveSessionSummary(sessionsOf({{"a", AgentActivity::working, "codex", true},
                                               {"b", AgentActivity::idle, "gemini", true}})),
              empty);
}

TEST(SessionSummary, RanksPromptsThenWorkThenRest) {
    struct Row {
        const char* name;
        SessionMap sessions;
        SessionSummary expected;
    };
    const Row rows[] = {
        {"an archived card that needs input still leads and counts",
         sessionsOf({{"a", AgentActivity::working, "codex"},
                     {"z", AgentActivity::needsInput, "gemini", true, PromptKind::question}}),
         {AgentActivity::needsInput, "gemini", 2, 2}},
        {"a permission beats a question whatever the ids",
         sessionsOf({{"a", AgentActivity::needsInput, "codex", false, PromptKind::question},
                     {"b", AgentActivity::needsInput, "cursor", false, PromptKind::permission}}),
         {AgentActivity::needsInput, "cursor", 2, 2}},
        {"a question beats a needs-input card without prompts",
         sessionsOf({{"a", AgentActivity::needsInput, "codex"},
                     {"b", AgentActivity::needsInput, "cursor", false, PromptKind::question}}),
         {AgentActivity::needsInput, "cursor", 2, 2}},
        {"needs input beats working",
         sessionsOf({{"a", AgentActivity::working, "codex"}, {"b", AgentActivity::needsInput, "kimi"}}),
         {AgentActivity::needsInput, "kimi", 2, 2}},
        {"ties go to the smallest id",
         sessionsOf({{"s2", AgentActivity::working, "codex"}, {"s1", AgentActivity::working, "gemini"}}),
         {AgentActivity::working, "gemini", 2, 2}},
        {"working beats working in the background",
         sessionsOf(
             {{"a", AgentActivity::workingBackground, "codex"}, {"b", AgentActivity::working, "qwen"}}),
         {AgentActivity::working, "qwen", 2, 2}},
        {"just finished leads over a more recent idle card and shows its own source",
         sessionsOf({{"a", AgentActivity::finishedFlare, "codex", false, std::nullopt, 1},
                     {"b", AgentActivity::idle, "gemini", false, std::nullopt, 50}}),
         {AgentActivity::finishedFlare, "codex", 0, 2}},
        {"all idle gives the source with the latest activity",
         sessionsOf({{"a", AgentActivity::idle, "codex", false, std::nullopt, 5},
                     {"b", AgentActivity::idle, "gemini", false, std::nullopt, 30},
                     {"c", AgentActivity::idle, "kimi", false, std::nullopt, 30},
                     {"d", AgentActivity::idle, "pi", true, std::nullopt, 90}}),
         {AgentActivity::idle, "gemini", 0, 3}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(deriveSessionSummary(row.sessions), row.expected) << row.name;
}

} // namespace
} // namespace vidav
