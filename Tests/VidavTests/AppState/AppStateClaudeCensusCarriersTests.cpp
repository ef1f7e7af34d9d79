// Which card a census session lives on, whether a census-only card can jump and which hint it shows, and the
// redirects of hook events and discovered transcripts onto the one census carrier; over a real AppState.
#include "AppStateTestSupport.h"
#include "Vidav/ClaudeCensus/CensusIdentity.h"
#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"

#include "Tests/Common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
using Identity = ClaudeAgentList::Identity;

struct CensusCarrierTest : ::testing::Test, AppStateFixture {
    const TimePoint processStart = kAppStateStart - 1h;

    /// herdr's rows as the witness reports them.
    void roster(std::vector<HerdrWitnessAgent> rows) {
        state->herdr().applyWitnessEvent(HerdrWitnessSubscriber::Roster{std::move(rows)});
    }

    SessionSnapshot& claudeCard(const std::string& key) {
        addCard(key, AgentActivity::idle);
        SessionSnapshot& card = state->sessions().at(key);
        card.source = "claude";
        return card;
    }
    SessionSnapshot& hookCard(const std::string& key, std::int32_t pid, TimePoint start) {
        SessionSnapshot& card = claudeCard(key);
        card.cliPid = pid;
        card.cliStartTime = start;
        return card;
    }
    SessionSnapshot& censusCard(const std::string& key, const std::string& sessionID,
                                const std::string& profile = "/p") {
        SessionSnapshot& card = claudeCard(key);
        card.claudeAgentListOnly = true;
        card.claudeAgentListIdentity = Identity{profile, sessionID, std::nullopt, 4242, processStart};
        card.status = AgentActivity::needsInput;
        card.claudeAgentListActivity = ClaudeAgentList::Activity::waiting;
        return card;
    }
    HookEvent event(JSONValue payload) {
        payload["hook_event_name"] = "Notification";
        return parseHookEvent(payload);
    }
};

TEST_F(CensusCarrierTest, TheLiveCarrierOfASessionIsTheFreshestCardOfItsOneProcess) {
    // One card carries itself, census-only or without process facts.
    censusCard("claude-list:solo", "S-solo");
    EXPECT_EQ(state->claudeCensusCarriers().liveCarrier(state->claudeCensusCarriers().carrierKeys("S-solo"),
                                                        "S-solo"),
              "claude-list:solo");
    EXPECT_EQ(state->claudeCensusCarriers().liveCarrier({}, "S-none"), std::nullopt);

    // Two hook cards of one process: a fresh identity beats a stale one, then the later activity, then the
    // key that sorts first.
    SessionSnapshot& own = hookCard("S", 700, processStart);
    SessionSnapshot& resumed = hookCard("b-resumed", 700, processStart);
    resumed.claudeAgentListIdentity = Identity{"/p", "S", std::nullopt, 700, processStart};
    resumed.claudeStore = "/p";
    own.lastActivity = resumed.lastActivity = kAppStateStart;
    const auto carrier = [&] {
        return state->claudeCensusCarriers().liveCarrier(state->claudeCensusCarriers().carrierKeys("S"), "S");
    };
    EXPECT_EQ(carrier(), "S") << "a full tie: the first key";
    state->sessions().at("b-resumed").lastActivity = kAppStateStart + 1s;
    EXPECT_EQ(carrier(), "b-resumed");
    state->sessions().at("b-resumed").claudeStore = "/elsewhere"; // its identity is now stale
    EXPECT_EQ(carrier(), "S");

    // Cards of two runs, or a session seen in two places, have none.
    state->sessions().at("b-resumed").cliStartTime = processStart + 1s;
    EXPECT_EQ(carrier(), std::nullopt) << "two start times";
    state->sessions().at("b-resumed").cliStartTime = processStart;
    ASSERT_TRUE(carrier());
    roster({HerdrWitnessAgent{.paneID = "%1", .sessionID = std::string("S")},
            HerdrWitnessAgent{.paneID = "%2", .sessionID = std::string("S")}});
    EXPECT_EQ(carrier(), std::nullopt) << "two herdr panes";
    roster({});
    censusCard("claude-list:S", "S");
    EXPECT_EQ(carrier(), std::nullopt) << "a census-only card beside the hook cards";
}

TEST_F(CensusCarrierTest, ASessionRunsInTwoPlacesUnderTwoPidsOrInTwoPanes) {
    const std::map<std::string, std::map<std::string, std::set<std::int32_t>>> census = {
        {"/a", {{"S", {10}}, {"T", {30}}}}, {"/b", {{"S", {20}}, {"T", {30}}}}};
    std::vector<HerdrWitnessAgent> roster = {
        HerdrWitnessAgent{.paneID = "%1", .sessionID = std::string("U")},
        HerdrWitnessAgent{.paneID = "%1", .sessionID = std::string("U")}};
    EXPECT_TRUE(CensusIdentity::runsInTwoPlaces("S", census, roster)) << "two pids over profiles";
    EXPECT_FALSE(CensusIdentity::runsInTwoPlaces("T", census, roster)) << "one pid twice";
    EXPECT_FALSE(CensusIdentity::runsInTwoPlaces("U", census, roster)) << "one pane twice";
    roster.push_back(HerdrWitnessAgent{.paneID = "%2", .sessionID = std::string("U")});
    EXPECT_TRUE(CensusIdentity::runsInTwoPlaces("U", census, roster));
}

TEST_F(CensusCarrierTest, ACensusOnlyCardJumpsOnlyWithSomewhereToGoAndOtherwiseSaysWhereToAnswer) {
    SessionSnapshot& bare = censusCard("claude-list:bare", "S-bare");
    (void)bare;
    EXPECT_FALSE(state->panel().canJumpFromNativeListCard("claude-list:bare"));
    EXPECT_EQ(state->panel().claudeAgentListAnswerHintKey("claude-list:bare"), "claude_list_answer_hint");
    state->sessions().at("claude-list:bare").claudeAgentListBackground = true;
    EXPECT_EQ(state->panel().claudeAgentListAnswerHintKey("claude-list:bare"), "claude_list_agent_view_hint");

    censusCard("claude-list:term", "S-term").claudeAgentListTerminal =
        ClaudeAgentList::TerminalWitness{4242, processStart, "/dev/pts/3", {}};
    censusCard("claude-list:app", "S-app").claudeAgentListDesktopHost =
        ClaudeAgentList::DesktopHost{900, processStart};
    censusCard("claude-list:pane", "S-pane");
    roster({HerdrWitnessAgent{.paneID = "%4", .sessionID = std::string("S-pane")}});
    for (const char* key : {"claude-list:term", "claude-list:app", "claude-list:pane"}) {
        EXPECT_TRUE(state->panel().canJumpFromNativeListCard(key)) << key;
        EXPECT_EQ(state->panel().claudeAgentListAnswerHintKey(key), std::nullopt) << key;
    }

    // A census-only card without a session id cannot jump; a hint needs the wait to be the census's alone.
    censusCard("claude-list:job", "S-job").claudeAgentListIdentity->sessionID.reset();
    EXPECT_FALSE(state->panel().canJumpFromNativeListCard("claude-list:job"));
    SessionSnapshot waiting = state->sessions().at("claude-list:bare");
    waiting.claudeAgentListBackground = false;
    EXPECT_EQ(ClaudeCensusCarriers::answerHintKey(waiting, false), "claude_list_answer_hint");
    EXPECT_EQ(ClaudeCensusCarriers::answerHintKey(waiting, true), std::nullopt);
    SessionSnapshot asked = waiting;
    asked.openPrompts.push_back(OpenPrompt{"q-1"});
    EXPECT_EQ(ClaudeCensusCarriers::answerHintKey(asked, false), std::nullopt);
    SessionSnapshot failed = waiting;
    failed.failure = FailureInfo{};
    EXPECT_EQ(ClaudeCensusCarriers::answerHintKey(failed, false), std::nullopt);
    SessionSnapshot hooked = waiting;
    hooked.claudeAgentListOnly = false;
    EXPECT_EQ(ClaudeCensusCarriers::answerHintKey(hooked, false), std::nullopt);
    EXPECT_EQ(state->panel().claudeAgentListAnswerHintKey("no-such-card"), std::nullopt);
    EXPECT_TRUE(state->panel().canJumpFromNativeListCard("no-such-card"));
}

TEST_F(CensusCarrierTest, AHookCardAndACensusOnlyCardOfOneSessionLeaveNeitherAJump) {
    hookCard("S-both", 700, processStart);
    EXPECT_TRUE(state->panel().canJumpFromNativeListCard("S-both"));
    censusCard("claude-list:both", "S-both").claudeAgentListTerminal =
        ClaudeAgentList::TerminalWitness{4242, processStart, "/dev/pts/3", {}};
    EXPECT_FALSE(state->panel().canJumpFromNativeListCard("S-both"));
    EXPECT_FALSE(state->panel().canJumpFromNativeListCard("claude-list:both"));

    // A remote Claude card is no census carrier and jumps as before.
    SessionSnapshot& remote = claudeCard("S-remote");
    remote.remoteHostId = "host-1";
    censusCard("claude-list:remote", "S-remote");
    EXPECT_TRUE(state->panel().canJumpFromNativeListCard("S-remote"));
}

TEST_F(CensusCarrierTest, HookEventsOfACensusSessionLandOnItsOneCarrierOfTheirProfile) {
    censusCard("claude-list:one", "S-1", "/profiles/one");
    const auto adopt = [&](JSONValue payload) {
        return state->claudeCensusCarriers().adoptedEvent(event(std::move(payload)));
    };
    auto adopted = adopt({{"session_id", "S-1"}});
    ASSERT_TRUE(adopted) << "no \"_source\" is Claude";
    EXPECT_EQ(adopted->sessionId, "claude-list:one");
    EXPECT_FALSE(adopt({{"session_id", "S-1"}, {"_source", "codex"}}));
    EXPECT_FALSE(adopt({{"session_id", "S-1"}, {"_remote_host_id", "h"}}));
    EXPECT_FALSE(adopt({{"session_id", "claude-list:one"}})) << "no carrier names that id";
    EXPECT_FALSE(adopt({{"session_id", "S-other"}}));

    // Two carriers under two profiles: the event's configuration folder decides.
    censusCard("claude-list:two", "S-1", "/profiles/two");
    EXPECT_FALSE(adopt({{"session_id", "S-1"}}));
    adopted = adopt({{"session_id", "S-1"}, {"_claude_config_dir", "/profiles/two/"}});
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->sessionId, "claude-list:two");

    // An event already addressed to its carrier stays as it is.
    SessionSnapshot& hooked = claudeCard("S-2");
    hooked.claudeAgentListIdentity = Identity{"/p", "S-2", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_FALSE(adopt({{"session_id", "S-2"}}));
    EXPECT_EQ(state->peerDisconnectSessionId(
                  event({{"session_id", "S-1"}, {"_claude_config_dir", "/profiles/one"}})),
              "claude-list:one");
}

TEST_F(CensusCarrierTest, OnlyALiveLocalClaudeSenderIsRecorded) {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::int32_t own = ::getpid();
    const std::vector<JSONValue> refused = {
        JSONValue{{"_ppid", own}, {"_source", "codex"}},
        JSONValue{{"_ppid", own}, {"_remote_host_id", "h"}},
        JSONValue{{"_ppid", 0}},
        JSONValue{{"_ppid", -1}},
        JSONValue{{"_ppid", std::int64_t{INT32_MAX} + 1}},
        JSONValue{{"_ppid", std::to_string(own)}},
        JSONValue{{"_ppid", gone}},
    };
    for (JSONValue payload : refused) {
        SCOPED_TRACE(payload.dump());
        payload["session_id"] = "S-sender";
        (void)state->claudeCensusCarriers().adoptedEvent(event(payload));
        EXPECT_TRUE(state->claudeHeadless().hookProcesses().empty());
    }
    (void)state->claudeCensusCarriers().adoptedEvent(event({{"session_id", "S-sender"}, {"_ppid", own}}));
    ASSERT_EQ(state->claudeHeadless().hookProcesses().size(), 1u);
    EXPECT_EQ(state->claudeHeadless().hookProcesses().at(own), *ProcessIdentity::current(own));
}

TEST_F(CensusCarrierTest, ADiscoveredTranscriptJoinsTheCarrierWhoseProjectsFolderHoldsIt) {
    censusCard("claude-list:one", "S-1", "/profiles/one");
    const auto keyOf = [&](const std::string& sessionId, const std::string& path,
                           const std::string& source = "claude") {
        DiscoveredSession find;
        find.sessionId = sessionId;
        find.source = source;
        find.transcriptPath = path;
        return state->claudeCensusCarriers().discoveredKey(find);
    };
    EXPECT_EQ(keyOf("S-1", "/profiles/one/projects/-w/S-1.jsonl"), "claude-list:one");
    EXPECT_EQ(keyOf("S-1", "/profiles/one/projects/-w/../-w/S-1.jsonl"), "claude-list:one");
    EXPECT_EQ(keyOf("S-1", "/profiles/one/projects/-w/S-2.jsonl"), std::nullopt) << "another id's file";
    EXPECT_EQ(keyOf("S-1", "/profiles/two/projects/-w/S-1.jsonl"), std::nullopt) << "another profile";
    EXPECT_EQ(keyOf("S-1", "/profiles/one/elsewhere/S-1.jsonl"), std::nullopt);
    EXPECT_EQ(keyOf("S-1", "/profiles/one/projects/-w/S-1.jsonl", "codex"), std::nullopt);
    SessionSnapshot& own = claudeCard("S-3");
    own.claudeAgentListIdentity = Identity{"/profiles/one", "S-3", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(keyOf("S-3", "/profiles/one/projects/-w/S-3.jsonl"), "S-3") << "a carrier keyed by the id";
}

} // namespace
} // namespace vidav::testing
