#include "ZovirOrez/Agents/CodexTerminalRule.h"

#include "FakeHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace vidav::testing;
using Calls = std::vector<std::string>;

/// A card waiting on the given open prompts.
SessionSnapshot& waitingCard(FakeHost& host, const std::string& sessionId,
                             const std::vector<std::string>& open) {
    SessionSnapshot& card = host.addCard(sessionId);
    for (const std::string& id : open)
        card.openPrompt(prompt(id, PromptOrigin::socket), kScriptStart);
    return card;
}

TEST(StatusDriverCardActions, ArchiveRefusesWaitingAndArchivedCards) {
    SteppingClock clock;
    FakeHost host(clock);
    waitingCard(host, "waiting", {"conn:1"});
    host.addCard("archived").archived = true;
    const SessionMap before = host.cards;
    EXPECT_FALSE(host.archiveCard("waiting"));
    EXPECT_FALSE(host.archiveCard("archived"));
    EXPECT_FALSE(host.archiveCard("ghost"));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.cards, before);

    host.addCard("s1").status = AgentActivity::finishedFlare;
    clock.at(60);
    EXPECT_TRUE(host.archiveCard("s1"));
    EXPECT_TRUE(host.cards.at("s1").archived);
    EXPECT_EQ(host.cards.at("s1").archivedAt, atSecond(60));
    EXPECT_EQ(host.calls, (Calls{"driverLog(archive session=s1, cardActions)", "driverRefresh()"}));
}

TEST(StatusDriverCardActions, UnarchiveAsksOnlyWhetherTheCardIsArchived) {
    SteppingClock clock;
    FakeHost host(clock);
    host.addCard("live");
    EXPECT_FALSE(host.unarchiveCard("live"));
    EXPECT_FALSE(host.unarchiveCard("ghost"));
    EXPECT_TRUE(host.calls.empty());

    SessionSnapshot& card = waitingCard(host, "s1", {"conn:1"});
    card.archived = true;
    card.archivedAt = atSecond(1);
    EXPECT_TRUE(host.unarchiveCard("s1"));
    EXPECT_FALSE(host.cards.at("s1").archived);
    EXPECT_EQ(host.cards.at("s1").archivedAt, std::nullopt);
    EXPECT_EQ(host.calls, (Calls{"driverLog(unarchive session=s1, cardActions)", "driverRefresh()"}));
}

TEST(StatusDriverCardActions, OnlyAnArchivedCardIsDeleted) {
    SteppingClock clock;
    FakeHost host(clock);
    host.addCard("live");
    Calls seen;
    const auto callback = [&](const std::string& sessionId) {
        seen.push_back(sessionId);
        host.calls.push_back("beforeRemoval(" + sessionId + ")");
    };
    host.removeArchivedCard("live", callback);
    host.removeArchivedCard("ghost", callback);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(host.cards.contains("live"));
    EXPECT_TRUE(host.calls.empty());

    // Even an archived card with an unseen failure goes: the user deleted it.
    SessionSnapshot& card = host.addCard("s1");
    card.archived = true;
    card.failure = FailureInfo{"api_error", std::nullopt, atSecond(1)};
    host.removeArchivedCard("s1", callback);
    EXPECT_EQ(seen, Calls{"s1"});
    EXPECT_FALSE(host.cards.contains("s1"));
    EXPECT_EQ(host.calls, (Calls{"driverLog(remove archived session=s1, cardActions)", "beforeRemoval(s1)",
                                 "driverCarryForeignAsks(s1)", "driverPermissionsDrained(s1)",
                                 "driverSessionLeavingSurface(s1)", "driverSessionRemoved(s1)"}));
}

TEST(StatusDriverCardActions, TheDoneTickTogglesItsThreeFlags) {
    SteppingClock clock;
    FakeHost host(clock);
    SessionSnapshot& card = host.addCard("s1");
    card.sealVetoed = true;
    card.exitSealed = true;
    EXPECT_TRUE(host.toggleCardDone("s1"));
    EXPECT_TRUE(card.manuallyDone);
    EXPECT_FALSE(card.sealVetoed);
    EXPECT_TRUE(card.exitSealed);

    card.sealVetoed = true;
    EXPECT_TRUE(host.toggleCardDone("s1"));
    EXPECT_FALSE(card.manuallyDone);
    EXPECT_TRUE(card.sealVetoed);
    EXPECT_FALSE(card.exitSealed);

    EXPECT_FALSE(host.toggleCardDone("ghost"));
    EXPECT_TRUE(host.calls.empty());
}

TEST(StatusDriverCardActions, DismissingReleasesEveryQueuedAskWithoutADecision) {
    SteppingClock clock;
    FakeHost host(clock);
    waitingCard(host, "s1", {"conn:1", "conn:2"});
    host.questions.push_back(FakeQuestion::make("s1", "conn:1"));
    host.questions.push_back(FakeQuestion::make("s2", "conn:8"));
    host.questions.push_back(FakeQuestion::make("s1", "app:1", FakeQuestionChannel::codexAppServer));
    // A protected ask is dismissed like any other.
    host.permissions.push_back(FakePermission::make(
        "s1", "conn:2",
        {{"tool_use_id", "toolu_2"}, {"tool_name", "Bash"}, {CodexTerminalRule::terminalAskKey, true}}));
    host.permissions.push_back(FakePermission::make("s2", "conn:9"));
    clock.at(45);
    host.dismissNeedsYou("s1");

    EXPECT_EQ(host.questionIds(), Calls{"conn:8"});
    EXPECT_EQ(host.permissionIds(), Calls{"conn:9"});
    EXPECT_EQ(
        host.calls,
        (Calls{
            "driverLog(↩︎ question no-decision reason=dismissNeedsYou session=s1 promptId=conn:1, "
            "appState)",
            "answerQuestion(conn:1, {})",
            "driverLog(↩︎ question no-decision reason=dismissNeedsYou(codexAppServer) session=s1 "
            "promptId=app:1, appState)",
            "driverLog(↩︎ permission no-decision reason=dismissNeedsYou session=s1 toolUseId=toolu_2 "
            "tool=Bash, appState)",
            "answerPermission(conn:2, {})", "driverPermissionsDrained(s1)", "driverPromptEnded(conn:1)",
            "driverPromptEnded(conn:2)", "driverRefresh()",
            "driverLog(↩︎ needs-you dismissed reason=userDismiss session=s1 queued=3 open=2, appState)",
            "driverShowNextPending()", "driverRefresh()"}));
    const SessionSnapshot& card = host.cards.at("s1");
    EXPECT_NE(card.status, AgentActivity::needsInput);
    EXPECT_TRUE(card.openPrompts.empty());
}

TEST(StatusDriverCardActions, DismissingAWaitingCardWithNothingQueued) {
    SteppingClock clock;
    FakeHost host(clock);
    waitingCard(host, "s1", {"conn:1"});
    host.dismissNeedsYou("s1");
    EXPECT_EQ(host.calls,
              (Calls{"driverPermissionsDrained(s1)", "driverPromptEnded(conn:1)", "driverRefresh()",
                     "driverLog(↩︎ needs-you dismissed reason=userDismiss session=s1 queued=0 open=1, "
                     "appState)",
                     "driverRefresh()"}));
}

TEST(StatusDriverCardActions, DismissingTouchesOnlyAWaitingCardsOwnAsks) {
    SteppingClock clock;
    FakeHost host(clock);
    host.addCard("resting").status = AgentActivity::idle;
    host.permissions.push_back(FakePermission::make("resting", "conn:1"));
    host.permissions.push_back(FakePermission::make(std::nullopt, "conn:2"));
    host.questions.push_back(FakeQuestion::make(std::nullopt, "conn:3"));
    host.questions.push_back(FakeQuestion::make(std::nullopt, "cli:1", FakeQuestionChannel::codexCLI));
    host.dismissNeedsYou("resting");
    host.dismissNeedsYou("ghost");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.permissionIds(), (Calls{"conn:1", "conn:2"}));

    // Asks that name no session belong to the card "default".
    waitingCard(host, "default", {"conn:2"});
    host.dismissNeedsYou("default");
    EXPECT_EQ(host.permissionIds(), Calls{"conn:1"});
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.callsTo("answerPermission"), Calls{"answerPermission(conn:2, {})"});
    EXPECT_EQ(host.callsTo("answerQuestion"), Calls{"answerQuestion(conn:3, {})"});
    // A Codex command-line question is dropped on its own channel.
    EXPECT_EQ(host.callsTo("codexCLIAbandon"), Calls{"codexCLIAbandon(cli:1)"});
    EXPECT_EQ(
        host.callsTo("driverLog"),
        (Calls{
            "driverLog(↩︎ question no-decision reason=dismissNeedsYou session=default promptId=conn:3, "
            "appState)",
            "driverLog(↩︎ permission no-decision reason=dismissNeedsYou session=default toolUseId=nil "
            "tool=nil, appState)",
            "driverLog(↩︎ needs-you dismissed reason=userDismiss session=default queued=3 open=1, "
            "appState)"}));
}

} // namespace
} // namespace vidav
