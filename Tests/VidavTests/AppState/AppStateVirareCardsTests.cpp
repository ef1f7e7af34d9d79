// Virare's cards on the real state: local sessions from real audit logs found by the real probe in a
// temporary session tree (their times set with utimensat, the clock injected), the machine's placeholder
// giving way to them, and the cloud tasks of the chat app's query cache.
#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AppStateFixture;

const std::string virareInit = R"({"type":"system","subtype":"init","model":"claude-opus-4"})";
const std::string virareAsk =
    R"({"type":"system","subtype":"permission_request","tool_name":"AskUserQuestion",)"
    R"("tool_input":{"questions":[{"header":"  Pick   a colour ","question":"Which?"}]}})";
const std::string virareAnswer = R"({"type":"system","subtype":"permission_response"})";
const std::string virareEnd =
    R"({"type":"result","subtype":"success","stop_reason":"end_turn","is_error":false})";
const std::string virareRateLimit = R"({"type":"rate_limit_event","x":1})";

/// A session tree of the agent mode and the state over it, Virare on and its machine running.
struct VirareHarness {
    testing::TemporaryDirectory root{"virare-sessions"};
    AppStateFixture fixture{[this](AppStateServices& services) {
        services.virareAuditProbe = std::make_shared<SystemVirareAuditProbe>(root.path().string());
    }};

    VirareHarness() {
        fixture.settings.setValue("cli_enabled_virare", true);
        fixture.settings.setValue("cli_enabled_claudechat", true);
    }
    AppState& state() { return *fixture.state; }
    TimePoint now() const { return fixture.clock.now(); }

    /// Appends lines to a session's log and dates it `age` before now.
    void write(const std::string& uuid, const std::vector<std::string>& lines, Duration age = 1s,
               bool afresh = false) {
        const std::filesystem::path folder = root.path() / "org" / "user" / ("local_" + uuid);
        std::filesystem::create_directories(folder);
        const std::filesystem::path log = folder / "audit.jsonl";
        {
            std::ofstream out(log, afresh ? std::ios::trunc : std::ios::app);
            for (const std::string& line : lines)
                out << line << '\n';
        }
        const auto at =
            std::chrono::duration_cast<std::chrono::nanoseconds>((now() - age).time_since_epoch());
        const timespec stamp{static_cast<time_t>(at.count() / 1000000000),
                             static_cast<long>(at.count() % 1000000000)};
        const timespec times[2] = {stamp, stamp};
        ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), times, 0), 0);
    }
    void sidecar(const std::string& uuid, const std::string& json) {
        std::ofstream(root.path() / "org" / "user" / ("local_" + uuid + ".json")) << json;
    }
    int pass(bool vmOpen = true) {
        return state().services().desktopChat->integrateVirareAuditSessions(vmOpen);
    }
    bool has(const std::string& id) { return state().cards().contains(id); }
    const SessionSnapshot& card(const std::string& id) { return state().cards().at(id); }
    std::size_t chimes() const {
        return static_cast<std::size_t>(std::ranges::count(fixture.sounds->played, "Virare chime"));
    }
    SessionSnapshot& virareCard(const std::string& id, AgentActivity status = AgentActivity::idle) {
        SessionSnapshot& made = fixture.addCard(id, status);
        made.source = "virare";
        made.termApp.reset();
        return made;
    }
};

class VirareCardsTest : public ::testing::Test, public VirareHarness {};

TEST_F(VirareCardsTest, AnAuditLogDrivesItsCardThroughAnAskEpisode) {
    const std::string id = "virare:aaaa-1";
    write("aaaa-1", {virareInit});
    sidecar("aaaa-1", R"({"title":"Sort the photos","userSelectedFolders":["/home/u/a","/home/u/b"]})");
    EXPECT_EQ(pass(), 1);
    ASSERT_TRUE(has(id));
    EXPECT_EQ(card(id).source, "virare");
    EXPECT_EQ(card(id).status, AgentActivity::working);
    EXPECT_EQ(card(id).model, "claude-opus-4");
    EXPECT_EQ(card(id).virareTitle, "Sort the photos");
    EXPECT_EQ(card(id).virareFolderPaths, (std::vector<std::string>{"/home/u/a", "/home/u/b"}));

    write("aaaa-1", {virareAsk});
    pass();
    EXPECT_EQ(card(id).status, AgentActivity::needsInput);
    EXPECT_EQ(card(id).virareQuestionHeader, "Pick a colour") << "the cleaned header";
    EXPECT_EQ(card(id).virarePendingToolName, "AskUserQuestion");
    EXPECT_EQ(chimes(), 1U) << "the first ask of an existing card is announced";
    EXPECT_EQ(state().surface(), ZidizeSurface::sessionList());
    pass();
    EXPECT_EQ(chimes(), 1U) << "the same episode is announced once";

    write("aaaa-1", {virareAnswer});
    pass();
    EXPECT_EQ(card(id).status, AgentActivity::working);
    EXPECT_TRUE(card(id).openPrompts.empty());
    EXPECT_FALSE(card(id).virareQuestionHeader);
    write("aaaa-1", {virareEnd});
    pass();
    EXPECT_EQ(card(id).status, AgentActivity::finishedFlare);

    // A card made by the pass that first shows its ask is never announced for it.
    write("bbbb-2", {virareInit, virareAsk});
    EXPECT_EQ(pass(), 2);
    EXPECT_EQ(card("virare:bbbb-2").status, AgentActivity::needsInput);
    pass();
    EXPECT_EQ(chimes(), 1U);
}

TEST_F(VirareCardsTest, AQuietWorkingLogEndsAsAnInterruptedTurnAndARateLimitShowsUntilTheNextState) {
    write("quiet-600", {virareInit}, 600s);
    write("quiet-601", {virareInit}, 601s);
    write("limited", {virareInit, virareRateLimit});
    write("cut", {R"({"type":"system","subtype":"ini)"});
    pass();
    EXPECT_EQ(card("virare:quiet-600").status, AgentActivity::working);
    EXPECT_NE(card("virare:quiet-601").status, AgentActivity::working) << "an interrupted turn end";
    EXPECT_NE(card("virare:quiet-601").status, AgentActivity::needsInput);
    ASSERT_TRUE(card("virare:limited").lastTailError);
    EXPECT_EQ(card("virare:limited").lastTailError->reason, "Virare rate-limited");
    EXPECT_TRUE(card("virare:limited").lastTailError->isRateLimit);
    EXPECT_FALSE(has("virare:cut")) << "a log cut mid-line tells no state: no card";

    fixture.clock.advance(1s);
    pass();
    EXPECT_NE(card("virare:quiet-600").status, AgentActivity::working) << "now quiet for 601 s";
    // The app starts a session's log afresh: this tail holds no rate-limit event any more.
    write("limited", {virareInit, virareEnd}, 1s, true);
    pass();
    EXPECT_FALSE(card("virare:limited").lastTailError);
    EXPECT_TRUE(fixture.processes->calls.empty() ||
                std::ranges::none_of(fixture.processes->calls,
                                     [](const std::string& call) { return call.starts_with("stop virare"); }))
        << "the engine's side effects are not carried out";
}

TEST_F(VirareCardsTest, LiveSessionsTakeTheMachinesPlaceholderCard) {
    DiscoveredSession machine;
    machine.sessionId = "virare:vm";
    machine.source = "virare";
    machine.modifiedAt = now();
    state().services().discovery->integrateVirarePresence(machine);
    EXPECT_TRUE(has("virare:vm")) << "nothing else stands for Virare";

    write("cccc-3", {virareInit});
    state().services().discovery->integrateVirarePresence(machine);
    EXPECT_FALSE(has("virare:vm")) << "the live session takes its place";
    EXPECT_TRUE(has("virare:cccc-3"));
}

TEST_F(VirareCardsTest, WithTheMachineClosedOnlyHeldCardsStay) {
    virareCard("virare:plain");
    virareCard("virare:restored");
    state().appCards().setRestoredAt("virare:restored", now() - 10min);
    virareCard("virare:parked").parked = true;
    virareCard("virare:archived").archived = true;
    virareCard("virare:vm");
    virareCard("virare:cse_1");
    write("dddd-4", {virareInit});

    EXPECT_EQ(pass(false), 2)
        << "the restored card and the cloud task's; with the machine closed the parked one "
           "goes, and no log is read";
    EXPECT_FALSE(has("virare:dddd-4") || has("virare:plain") || has("virare:parked"));
    EXPECT_TRUE(has("virare:restored") && has("virare:archived") && has("virare:vm") && has("virare:cse_1"));

    fixture.settings.setValue("cli_enabled_virare", false);
    state().updateSessions([](SessionMap& cards) { cards.erase("virare:cse_1"); });
    EXPECT_EQ(pass(false), 0) << "without Virare the grace is gone; only the machine's card is left";
    EXPECT_FALSE(has("virare:restored"));
    EXPECT_TRUE(has("virare:vm") && has("virare:archived"));
}

/// A task of the chat app's cloud-task list.
VirareCloudTask cloudTask(std::string id, std::optional<VirareCloudTask::LiveStatus> status,
                          TimePoint fetched) {
    VirareCloudTask task;
    task.sessionId = std::move(id);
    task.title = "Cloud work";
    task.liveStatus = status;
    task.fetchedAt = fetched;
    task.lastActivityAt = fetched;
    return task;
}

TEST_F(VirareCardsTest, CloudTasksBecomeCardsAndLeaveWhenGone) {
    using Live = VirareCloudTask::LiveStatus;
    state().setClaudeDesktopRunning(true);
    VirareCardChannel& cloud = state().virareCards();
    VirareCloudTask attached = cloudTask("cse_fresh", Live::running, now() - 600s);
    attached.attachedChatId = "c1";
    cloud.setCloudTasks({attached, cloudTask("cse_stale", Live::running, now() - 601s),
                         cloudTask("cse_ask", Live::awaiting, now() - 2h),
                         cloudTask("cse_none", std::nullopt, now() - 1min)});
    cloud.integrateCloudTasks(now());
    EXPECT_EQ(card("virare:cse_fresh").status, AgentActivity::working);
    EXPECT_NE(card("virare:cse_stale").status, AgentActivity::working) << "fetched 601 s ago: at rest";
    EXPECT_EQ(card("virare:cse_ask").status, AgentActivity::needsInput) << "an ask whatever its age";
    EXPECT_FALSE(has("virare:cse_none")) << "no live status and no card: nothing";
    EXPECT_EQ(card("virare:cse_fresh").virareTitle, "Cloud work");
    EXPECT_EQ(cloud.cloudAttachedChats(), (std::map<std::string, std::string>{{"virare:cse_fresh", "c1"}}));
    cloud.integrateCloudTasks(now());
    EXPECT_EQ(chimes(), 0U) << "an ask on a card the integration made is never announced";

    // The running task turns to awaiting: announced once. The stale one is archived in the app: gone.
    VirareCloudTask asking = attached;
    asking.liveStatus = Live::awaiting;
    VirareCloudTask archived = cloudTask("cse_stale", Live::running, now() - 601s);
    archived.isArchived = true;
    cloud.setCloudTasks({asking, archived, cloudTask("cse_ask", Live::awaiting, now() - 2h)});
    cloud.integrateCloudTasks(now());
    cloud.integrateCloudTasks(now());
    EXPECT_EQ(chimes(), 1U);
    EXPECT_FALSE(has("virare:cse_stale"));

    // Virare turned off: the list goes, the cloud tasks leave the consumers, every unarchived card goes.
    state().claudechatReadCycle().presenceTick();
    ASSERT_TRUE(state().claudechatReadCycle().consumers());
    EXPECT_TRUE(state().claudechatReadCycle().consumers()->contains(ClaudeStoreReadConsumers::cloudTasks()));
    state().panel().parkSession("virare:cse_ask");
    virareCard("virare:cse_kept").archived = true;
    fixture.settings.setValue("cli_enabled_virare", false);
    cloud.integrateCloudTasks(now());
    EXPECT_TRUE(cloud.cloudTasks().empty());
    EXPECT_EQ(state().claudechatReadCycle().consumers(), ClaudeStoreReadConsumers::chatCards());
    EXPECT_FALSE(has("virare:cse_fresh") || has("virare:cse_ask")) << "parked ones too";
    EXPECT_TRUE(has("virare:cse_kept"));
}

TEST_F(VirareCardsTest, TheCloudSummaryLineIsLoggedOncePerChange) {
    VirareCardChannel& cloud = state().virareCards();
    VirareCloudTaskList list;
    list.isSaved = true;
    for (int reading = 0; reading < 2; ++reading) {
        cloud.noteCloudSummary(VirareCloudReading::silent());
        cloud.noteCloudSummary(VirareCloudReading::silent());
        cloud.noteCloudSummary(VirareCloudReading{list});
    }
    std::vector<std::string> lines;
    for (const std::string& line : fixture.logLines)
        if (line.starts_with("virare: "))
            lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "virare: cloud tasks read: list=unreadable",
                         "virare: cloud tasks read: list=saved tasks=0 running=0 awaiting=0 idle=0 "
                         "unknown=0 inArchive=0 rejected=0 unrecognisedLists=0",
                         "virare: cloud tasks read: list=unreadable",
                         "virare: cloud tasks read: list=saved tasks=0 running=0 awaiting=0 idle=0 "
                         "unknown=0 inArchive=0 rejected=0 unrecognisedLists=0"}));
}

} // namespace
} // namespace vidav
