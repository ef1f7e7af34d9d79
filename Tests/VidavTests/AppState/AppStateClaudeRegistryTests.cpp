#include "AppStateTestSupport.h"
#include "CannedProcessFacts.h"
#include "Vidav/Codex/CodexExecChildChannel.h"

#include "PeerProcess.h"
#include "Tests/Common/TestSupport.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ClaudeChildLink::Parent;
using ClaudeChildLink::ProcessGeneration;
using ClaudeChildLink::RegistryEntry;
using Kind = ClaudePrintChildVerdict::Kind;

const TimePoint processEpoch = kAppStateStart - 1h;

std::string registryFile(std::int32_t pid, const std::string& sessionId, std::size_t size = 0) {
    std::string text = R"({"pid":)" + std::to_string(pid) + R"(,"sessionId":")" + sessionId + R"("})";
    if (size > text.size())
        text.insert(text.size() - 1, std::string(size - text.size(), ' '));
    return text;
}

struct ClaudeRegistryTest : ::testing::Test, AppStateFixture {
    TemporaryDirectory profile{"vidav-claude-profile"};
    CannedProcessTable canned;
    std::map<std::int32_t, CannedProcess>& table = canned.processes;
    int& parentLookups = canned.parentLookups;
    int& liveReads = canned.liveReads;
    int& environmentReads = canned.environmentReads;

    ClaudeRegistryTest() { state->claudeChildren().setProcessFacts(canned.facts()); }

    // Claude session S-parent at pid 400 runs a shell (450) that runs a print child (500).
    void printFamily() {
        table[400] = {1, processEpoch, {"claude"}, {}};
        table[450] = {400, processEpoch, {"bash", "-c", "claude -p hi"}, {}};
        table[500] = {450,
                      processEpoch + 5s,
                      {"claude", "-p", "hi"},
                      {{"CLAUDE_CODE_CHILD_SESSION", "1"},
                       {"CLAUDE_CODE_SESSION_ID", "S-parent"},
                       {"CLAUDE_PID", "400"}}};
    }
    SessionSnapshot& parentCard(const std::string& key = "S-parent") {
        SessionSnapshot& card = addCard(key);
        card.cliPid = 400;
        card.cliStartTime = processEpoch;
        return card;
    }

    HookEvent childEvent(JSONValue extra = JSONValue::object()) {
        JSONValue payload{{"hook_event_name", "PreToolUse"},
                          {"session_id", "S-child"},
                          {"tool_name", "Bash"},
                          {"transcript_path", "/t/S-child.jsonl"},
                          {"_ppid", 500},
                          {"_hook_ppid", 501}};
        payload.update(extra);
        return parseHookEvent(payload);
    }
};

TEST_F(ClaudeRegistryTest, TheRegistryReadsSmallJSONFilesOnly) {
    EXPECT_EQ(ClaudeChildChannel::readSessionRegistry(profile.path().string()), std::nullopt);
    const fs::path sessions = profile.path() / "sessions";
    fs::create_directories(sessions);
    EXPECT_EQ(ClaudeChildChannel::readSessionRegistry(profile.path().string()), std::vector<RegistryEntry>{});

    writeFile(sessions / "101.json", registryFile(101, "S-101", 65'535));
    writeFile(sessions / "102.json", registryFile(102, "S-102", 65'536));
    writeFile(sessions / "103.key", registryFile(103, "S-103"));
    writeFile(sessions / "104.json", "{not json");
    fs::create_directories(sessions / "105.json");
    ASSERT_EQ(::mkfifo((sessions / "106.json").c_str(), 0600), 0); // would block a plain open
    fs::create_symlink(sessions / "101.json", sessions / "107.json");
    writeFile(sessions / "108.json", registryFile(108, "S-108"));

    auto entries = ClaudeChildChannel::readSessionRegistry(profile.path().string());
    ASSERT_TRUE(entries);
    std::vector<std::int32_t> pids;
    for (const auto& entry : *entries)
        pids.push_back(entry.pid);
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<std::int32_t>{101, 108}));
}

TEST_F(ClaudeRegistryTest, UnclaimedSparesAreBackgroundRowsTheRegistryCallsSpare) {
    const auto snapshot = ClaudeAgentList::decode(R"([
        {"id":"a","kind":"background","pid":11,"sessionId":"s11"},
        {"id":"b","kind":"background","pid":12},
        {"id":"c","kind":"background","pid":13,"sessionId":"other"},
        {"id":"d","kind":"interactive","pid":14},
        {"id":"e","kind":"background"}])");
    ASSERT_TRUE(snapshot);
    std::vector<RegistryEntry> registry{{11, "s11", std::nullopt, std::nullopt, std::nullopt, true},
                                        {12, "s12", std::nullopt, std::nullopt, std::nullopt, true},
                                        {13, "s13", std::nullopt, std::nullopt, std::nullopt, true},
                                        {14, "s14", std::nullopt, std::nullopt, std::nullopt, true}};
    EXPECT_EQ(state->claudeChildren().unclaimedSparePids(*snapshot, profile.path().string(), registry),
              (std::set<std::int32_t>{11, 12}));

    // Without a registry given, the profile's own is read; none there means no spares.
    EXPECT_EQ(state->claudeChildren().unclaimedSparePids(*snapshot, profile.path().string(), std::nullopt),
              std::set<std::int32_t>{});
    fs::create_directories(profile.path() / "sessions");
    writeFile(profile.path() / "sessions/12.json", R"({"pid":12,"sessionId":"s12","spare":true})");
    EXPECT_EQ(state->claudeChildren().unclaimedSparePids(*snapshot, profile.path().string(), std::nullopt),
              std::set<std::int32_t>{12});
}

TEST_F(ClaudeRegistryTest, TheParentCardIsTheOneCardOfTheSessionAndProcess) {
    const std::string home = VidavHome::current().standardizedPath;
    const ProcessGeneration process{400, processEpoch};
    struct Case {
        const char* name;
        std::function<void(SessionSnapshot&)> shape;
        bool matches;
        std::optional<std::string> profile = std::nullopt;
        std::optional<std::set<std::string>> census = std::nullopt;
    };
    const auto withPid = [](std::optional<TimePoint> start) {
        return [start](SessionSnapshot& card) {
            card.cliPid = 400;
            card.cliStartTime = start;
        };
    };
    const auto censusOnly = [](std::optional<std::int32_t> pid) {
        return [pid](SessionSnapshot& card) {
            card.claudeAgentListOnly = true;
            card.claudeAgentListIdentity =
                ClaudeAgentList::Identity{"/p", "S-parent", std::nullopt, pid, std::nullopt};
        };
    };
    const std::vector<Case> cases{
        {"started 0.99 s earlier", withPid(processEpoch - 990ms), true},
        {"started 0.99 s later", withPid(processEpoch + 990ms), true},
        {"started 1.0 s earlier", withPid(processEpoch - 1s), false},
        {"started 1.0 s later", withPid(processEpoch + 1s), false},
        {"no start recorded", withPid(std::nullopt), true},
        {"another pid", [](SessionSnapshot& card) { card.cliPid = 401; }, false},
        {"no pid", [](SessionSnapshot&) {}, true},
        {"census-only without a pid", censusOnly(std::nullopt), true},
        {"census-only with the pid", censusOnly(400), true},
        {"census-only with another pid", censusOnly(401), false},
        {"census-only, listed", censusOnly(std::nullopt), true, std::nullopt,
         std::set<std::string>{"S-parent"}},
        {"census-only, not listed", censusOnly(std::nullopt), false, std::nullopt,
         std::set<std::string>{"x"}},
        {"another agent", [](SessionSnapshot& card) { card.source = "codex"; }, false},
        {"remote", [](SessionSnapshot& card) { card.remoteHostId = "h1"; }, false},
        {"a tombstone", [](SessionSnapshot& card) { card.isTombstone = true; }, false},
        {"sealed at exit", [](SessionSnapshot& card) { card.exitSealed = true; }, false},
        {"the default folder", [](SessionSnapshot& card) { card.claudeStore = ""; }, true, home + "/.claude"},
        {"the same folder spelled with ~/",
         [](SessionSnapshot& card) { card.claudeStore = "~/.claude-work/"; }, true, home + "/.claude-work"},
        {"another folder", [](SessionSnapshot& card) { card.claudeStore = "/elsewhere"; }, false,
         home + "/.claude"},
        {"the census folder", censusOnly(std::nullopt), true, "/p"},
        {"no folder at all", [](SessionSnapshot&) {}, true, "/p"},
    };
    for (const Case& c : cases) {
        state->setSessions({});
        c.shape(addCard("S-parent"));
        EXPECT_EQ(state->claudeChildren().parentCard("S-parent", process, c.profile, c.census).has_value(),
                  c.matches)
            << c.name;
    }

    // The session is found by key, by the agent's own id and by the census identity; two claimants prove
    // nothing.
    state->setSessions({});
    addCard("S-parent");
    EXPECT_EQ(state->claudeChildren().parentCard("S-parent", process, std::nullopt, std::nullopt),
              "S-parent");
    addCard("claude-list:abc").claudeAgentListIdentity =
        ClaudeAgentList::Identity{"/p", "S-parent", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(state->claudeChildren().parentCard("S-parent", process, std::nullopt, std::nullopt),
              std::nullopt);
    state->setSessions({});
    addCard("renamed").providerSessionId = "S-parent";
    EXPECT_EQ(state->claudeChildren().parentCard("S-parent", process, std::nullopt, std::nullopt), "renamed");
    EXPECT_EQ(state->claudeChildren().parentCard("S-other", process, std::nullopt, std::nullopt),
              std::nullopt);
}

TEST_F(ClaudeRegistryTest, PrintChildVerdictsAreRememberedPerProcessGeneration) {
    printFamily();
    EXPECT_EQ(
        state->claudeChildren().printChildLink(500, nullptr),
        ClaudePrintChildVerdict::linked(Parent{"S-parent", {400, processEpoch}, {500, processEpoch + 5s}}));
    const int lookups = parentLookups;
    const int environments = environmentReads;
    EXPECT_EQ(state->claudeChildren().printChildLink(500, nullptr).kind, Kind::linked);
    EXPECT_EQ(parentLookups, lookups); // the memo answered
    EXPECT_EQ(environmentReads, environments);

    // The parent's pid now runs another process: the child is an orphan of the session it had.
    table[400].start = processEpoch + 1h;
    EXPECT_EQ(state->claudeChildren().printChildLink(500, nullptr),
              ClaudePrintChildVerdict::orphan("S-parent"));
    table.erase(400);
    EXPECT_EQ(state->claudeChildren().printChildLink(500, nullptr),
              ClaudePrintChildVerdict::orphan("S-parent"));

    // A reused child pid is looked at afresh; a gone one drops its memo.
    table[400] = {1, processEpoch, {"claude"}, {}};
    table[500].start = processEpoch + 9s;
    table[500].argv = {"claude"};
    EXPECT_EQ(state->claudeChildren().printChildLink(500, nullptr).kind, Kind::unlinked);
    EXPECT_EQ(environmentReads, environments + 1) << "the new process is read";
    const HookEvent sdkEvent =
        parseHookEvent(JSONValue{{"hook_event_name", "Stop"},
                                 {"session_id", "S-child"},
                                 {"_captured_env", {{"CLAUDE_CODE_ENTRYPOINT", " sdk-cli "}}}});
    table[500].start = processEpoch + 10s;
    EXPECT_EQ(state->claudeChildren().printChildLink(500, &sdkEvent).kind, Kind::linked);
    table.erase(500);
    EXPECT_EQ(state->claudeChildren().printChildLink(500, nullptr).kind, Kind::unlinked);
    EXPECT_FALSE(state->claudeChildren().stores().printChildLinks.contains(500));
}

TEST_F(ClaudeRegistryTest, DiscoveredChildrenFoldByModeAndParent) {
    printFamily();
    DiscoveredSession find;
    find.sessionId = "S-child";
    find.source = "claude";
    find.pid = 500;

    EXPECT_FALSE(state->claudeChildren().discoveredChildFolds(find)); // no parent card: an orphan task
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks,
              (std::map<std::string, std::string>{{"S-child", "S-parent"}}));
    parentCard();
    for (const auto& [mode, folds] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, true}, {"merge", true}, {"hide", true}, {"separate", false}}) {
        if (mode)
            settings.setValue("pluginSessionMode", *mode);
        EXPECT_EQ(state->claudeChildren().discoveredChildFolds(find), folds) << mode.value_or("unset");
    }
    settings.setValue("pluginSessionMode", "merge");

    // A child with a card of its own, or of another agent, is left alone.
    DiscoveredSession codex = find;
    codex.source = "codex";
    EXPECT_FALSE(state->claudeChildren().discoveredChildFolds(codex));
    addCard("S-child");
    EXPECT_FALSE(state->claudeChildren().discoveredChildFolds(find));
    state->updateSessions([](SessionMap& sessions) { sessions.erase("S-child"); });

    // A recorded fold holds while its parent card does, even without a pid; once the parent card has gone
    // the child is looked at again through its process.
    find.pid = std::nullopt;
    state->claudeChildren().stores().foldedChildren["S-child"] = {"/p", "S-parent", false};
    EXPECT_TRUE(state->claudeChildren().discoveredChildFolds(find));
    state->claudeChildren().stores().foldedChildren["S-child"].parentKey = "gone";
    EXPECT_FALSE(state->claudeChildren().discoveredChildFolds(find));
    find.pid = 500;
    EXPECT_TRUE(state->claudeChildren().discoveredChildFolds(find));
    table.erase(400);
    EXPECT_FALSE(state->claudeChildren().discoveredChildFolds(find));
}

TEST_F(ClaudeRegistryTest, AChildsEventIsRewrittenOntoItsParent) {
    const HookEvent event = childEvent({{"agent_type", "reviewer"}, {"sessionId", "S-child"}});
    const auto folded =
        ClaudeChildChannel::foldedChildEvent(event, "S-parent", "S-child", "claude -p", false);
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->sessionId, "S-parent");
    const JSONValue& raw = folded->rawJSON;
    EXPECT_FALSE(raw.contains("sessionId"));
    EXPECT_EQ(raw["agent_type"], "reviewer");
    EXPECT_EQ(raw["agent_id"], "S-child");
    EXPECT_EQ(raw[std::string(StatusDriverRouting::foldedChildKey)], true);
    EXPECT_EQ(raw[std::string(StatusDriverRouting::foldedChildSessionKey)], "S-child");
    EXPECT_EQ(raw[std::string(StatusDriverRouting::foldedChildOriginalKey)], event.rawJSON);
    for (const char* dropped : {"transcript_path", "_ppid", "_hook_ppid", "_hidden_subsession_ask"})
        EXPECT_FALSE(raw.contains(dropped)) << dropped;
    // The status driver reads the child's own event back out of it.
    EXPECT_EQ(StatusDriverRouting::unfoldedChildEvent(*folded), event);

    const auto hidden = ClaudeChildChannel::foldedChildEvent(childEvent({{"agent_id", ""}}), "S-parent",
                                                             "S-child", "claude -p", true);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->rawJSON["agent_id"], "S-child");
    EXPECT_EQ(hidden->rawJSON["agent_type"], "claude -p");
    EXPECT_EQ(hidden->rawJSON[std::string(StatusDriverRouting::hiddenSubsessionAskKey)], true);
}

TEST_F(ClaudeRegistryTest, TheHookProcessIdIsAPlausiblePid) {
    const std::vector<std::pair<JSONValue, std::optional<std::int32_t>>> cases{
        {2, 2},
        {4242, 4242},
        {2147483647, 2147483647},
        {4242.0, 4242},
        {0, std::nullopt},
        {1, std::nullopt},
        {-5, std::nullopt},
        {"7", std::nullopt},
        {2147483648LL, std::nullopt},
        {4294967298ULL, std::nullopt},
        {4.5, std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [value, pid] : cases) {
        const HookEvent event =
            parseHookEvent(JSONValue{{"hook_event_name", "Stop"}, {"session_id", "s"}, {"_ppid", value}});
        EXPECT_EQ(ClaudeChildChannel::hookProcessId(event), pid) << value.dump();
    }
    EXPECT_EQ(ClaudeChildChannel::hookProcessId(
                  parseHookEvent(JSONValue{{"hook_event_name", "Stop"}, {"_hook_ppid", 9}})),
              std::nullopt);
}

TEST_F(ClaudeRegistryTest, ThePrintChildDoorLandsTheEventOnTheParentCard) {
    printFamily();
    parentCard();
    const HookEvent event = childEvent();
    const auto adopted = state->hostAdoptedEvent(event);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->sessionId, "S-parent");
    EXPECT_EQ(adopted->rawJSON["agent_type"], "claude -p");
    EXPECT_FALSE(adopted->rawJSON.contains(std::string(StatusDriverRouting::hiddenSubsessionAskKey)));

    settings.setValue("pluginSessionMode", "hide");
    ASSERT_TRUE(state->hostAdoptedEvent(event));
    EXPECT_EQ(
        state->hostAdoptedEvent(event)->rawJSON[std::string(StatusDriverRouting::hiddenSubsessionAskKey)],
        true);
    settings.setValue("pluginSessionMode", "separate");
    EXPECT_EQ(state->hostAdoptedEvent(event), std::nullopt);
    settings.setValue("pluginSessionMode", "merge");

    // Another agent's event, an event without its process, or a parent that has gone: the child keeps its
    // card.
    EXPECT_EQ(state->hostAdoptedEvent(childEvent({{"_source", "codex"}})), std::nullopt);
    JSONValue withoutPid = event.rawJSON;
    withoutPid.erase("_ppid");
    EXPECT_EQ(state->hostAdoptedEvent(parseHookEvent(withoutPid)), std::nullopt);
    table.erase(400);
    EXPECT_EQ(state->hostAdoptedEvent(event), std::nullopt);
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child"), "S-parent");
}

TEST_F(ClaudeRegistryTest, ThePrintChildDoorLeavesAloneWhatIsNoLocalChildOrNoFoldingMode) {
    printFamily();
    parentCard();
    const HookEvent folded =
        *ClaudeChildChannel::foldedChildEvent(childEvent(), "S-parent", "S-child", "claude -p", false);
    struct Case {
        const char* name;
        HookEvent event;
        std::optional<std::string> mode = std::nullopt;
    };
    const Case cases[] = {
        {"from a remote host", childEvent({{"_remote_host_id", "host-1"}})},
        {"of another agent", childEvent({{"_source", "gemini"}})},
        {"already folded", folded},
        {"the default session", childEvent({{"session_id", "default"}})},
        {"an empty session id", childEvent({{"session_id", ""}})},
        {"separate", childEvent(), "separate"},
        {"a mode it does not know", childEvent(), "stack"},
    };
    for (const Case& item : cases) {
        settings.setValue("pluginSessionMode", item.mode.value_or("merge"));
        EXPECT_EQ(state->claudeChildren().foldedEvent(item.event), std::nullopt) << item.name;
    }
    EXPECT_TRUE(state->claudeChildren().stores().orphanChildTasks.empty());
    settings.setValue("pluginSessionMode", "merge");
    EXPECT_TRUE(state->claudeChildren().foldedEvent(childEvent())) << "the same child, in merge, folds";
}

TEST_F(ClaudeRegistryTest, ANamedParentWithoutOneCardOfItsOwnMakesTheChildAnOrphan) {
    printFamily();
    // Two cards stand for the parent's session and process.
    parentCard();
    SessionSnapshot& twin = addCard("S-twin");
    twin.providerSessionId = "S-parent";
    twin.cliPid = 400;
    EXPECT_EQ(state->claudeChildren().foldedEvent(childEvent()), std::nullopt);
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child"), "S-parent");

    // Only the child's own card answers for the parent: no fold onto itself.
    state->setSessions({});
    state->claudeChildren().stores().orphanChildTasks.clear();
    SessionSnapshot& own = addCard("S-child");
    own.providerSessionId = "S-parent";
    own.cliPid = 400;
    state->claudeChildren().stores().cardsAwaitingFold.insert("S-child");
    EXPECT_EQ(state->claudeChildren().foldedEvent(childEvent()), std::nullopt);
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child"), "S-parent");
    EXPECT_FALSE(state->claudeChildren().stores().cardsAwaitingFold.contains("S-child"));
    EXPECT_TRUE(state->cards().contains("S-child"));
}

TEST_F(ClaudeRegistryTest, AChildCardAwaitingItsFoldWaitsWhileItAsksThenFoldsOntoItsParent) {
    printFamily();
    parentCard();
    addCard("S-child", AgentActivity::needsInput);
    state->claudeChildren().stores().cardsAwaitingFold.insert("S-child");
    EXPECT_EQ(state->claudeChildren().foldedEvent(childEvent()), std::nullopt);
    EXPECT_TRUE(state->cards().contains("S-child")) << "its question keeps it on its own card";
    state->sessions().at("S-child").status = AgentActivity::working;
    state->sessions().at("S-child").openPrompts.push_back(
        OpenPrompt{"p-1", PromptKind::question, PromptOrigin::socket, clock.now()});
    EXPECT_EQ(state->claudeChildren().foldedEvent(childEvent()), std::nullopt) << "an open prompt too";

    // A card that does not wait for its fold keeps its events.
    state->sessions().at("S-child").openPrompts.clear();
    state->claudeChildren().stores().cardsAwaitingFold.clear();
    EXPECT_EQ(state->claudeChildren().foldedEvent(childEvent()), std::nullopt);

    // The ask is gone: the next event folds the working card onto its parent as a row.
    state->claudeChildren().stores().cardsAwaitingFold.insert("S-child");
    const auto folded = state->claudeChildren().foldedEvent(childEvent());
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->sessionId, "S-parent");
    EXPECT_FALSE(state->cards().contains("S-child"));
    EXPECT_FALSE(state->claudeChildren().stores().cardsAwaitingFold.contains("S-child"));
    const auto& rows = state->cards().at("S-parent").subagents;
    ASSERT_TRUE(rows.contains("S-child"));
    EXPECT_EQ(rows.at("S-child").agentType, "claude -p");
}

// The child's asks, folded onto its parent's card by the real doors, each on a held connection.
struct CarriedChildAsksTest : ClaudeRegistryTest {
    HeldConnection permission;
    HeldConnection question;

    CarriedChildAsksTest() {
        printFamily();
        parentCard();
    }
    void foldedAsks() {
        state->handlePermissionRequest(
            childEvent({{"hook_event_name", "PermissionRequest"}, {"tool_use_id", "tool-1"}}), "conn:1",
            permission.channel());
        clock.advance(2s);
        // A second print child of the same parent asks the question.
        table[600] = table[500];
        state->handleQuestion(childEvent({{"hook_event_name", "Notification"},
                                          {"question", "Which one?"},
                                          {"session_id", "S-child2"},
                                          {"_ppid", 600}}),
                              "conn:2", question.channel());
        queue.runPending();
    }
    std::vector<std::string> queued() {
        std::vector<std::string> asks;
        for (const auto& request : state->permissions())
            asks.push_back("permission " + PanelPromptAnswers::requestSessionId(request.event()) + "/" +
                           request.promptId());
        for (const auto& ask : state->questions())
            asks.push_back("question " + PanelPromptAnswers::requestSessionId(ask.event()) + "/" +
                           ask.promptId());
        return asks;
    }
    bool logged(const std::string& fragment) {
        return std::ranges::any_of(logLines,
                                   [&](const std::string& line) { return line.find(fragment) != npos; });
    }
    static constexpr auto npos = std::string::npos;

    /// The child's permission is folded onto the parent, `arrange` takes its way home, and the parent
    /// leaves: the ask is drained with the parent's card.
    void expectDrainedWithTheCard(const std::function<void()>& arrange) {
        state->handlePermissionRequest(
            childEvent({{"hook_event_name", "PermissionRequest"}, {"tool_use_id", "tool-1"}}), "conn:1",
            permission.channel());
        queue.runPending();
        ASSERT_EQ(queued(), std::vector<std::string>{"permission S-parent/conn:1"});
        arrange();
        state->removeSession("S-parent", StatusRemovalReason::sessionEnded);
        queue.runPending();
        EXPECT_TRUE(queued().empty()) << "drained with the card";
        EXPECT_EQ(permission.written->size(), 1u) << "the child is told";
        EXPECT_FALSE(state->cards().contains("S-child"));
        EXPECT_FALSE(logged("parent-leaving"));
    }
};

TEST_F(CarriedChildAsksTest, AParentThatLeavesHandsItsFoldedChildsAsksToTheChildsCard) {
    foldedAsks();
    ASSERT_EQ(queued(), (std::vector<std::string>{"permission S-parent/conn:1", "question S-parent/conn:2"}));
    ASSERT_FALSE(state->cards().contains("S-child"));
    const std::vector<OpenPrompt> onParent = state->cards().at("S-parent").openPrompts;
    ASSERT_EQ(onParent.size(), 2u);
    state->promptDrafts().setDraft("conn:2", PromptDraft{"the second", {}});
    state->claudeChildren().stores().foldedChildren["S-child"] = {profile.path().string(), "S-parent", false};
    clock.advance(30s);

    state->removeSession("S-parent", StatusRemovalReason::sessionEnded);
    queue.runPending();

    // Same places in the queues, same prompt ids, now the child's.
    EXPECT_EQ(queued(), (std::vector<std::string>{"permission S-child/conn:1", "question S-child2/conn:2"}));
    EXPECT_FALSE(StatusDriverRouting::isFoldedChild(state->permissions().front().event()));
    const SessionSnapshot& child = state->cards().at("S-child");
    EXPECT_EQ(child.status, AgentActivity::needsInput);
    EXPECT_EQ(child.openPrompts, std::vector<OpenPrompt>{onParent[0]})
        << "its kind and opening time as they were on the parent";
    EXPECT_EQ(state->cards().at("S-child2").openPrompts, std::vector<OpenPrompt>{onParent[1]});
    if (state->cards().contains("S-parent")) {
        EXPECT_TRUE(state->cards().at("S-parent").openPrompts.empty());
    }
    EXPECT_EQ(state->promptDrafts().draft("conn:2"), (PromptDraft{"the second", {}}));
    EXPECT_EQ(state->promptDrafts().key("conn:2")->sessionId, "S-child2");
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child"), "S-parent");
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at("S-child2"), "S-parent");
    EXPECT_FALSE(state->claudeChildren().stores().foldedChildren.contains("S-child"));
    EXPECT_NE(state->surface().sessionId(), std::optional<std::string>("S-parent"));
    EXPECT_TRUE(logged("AppState: ↪︎ held asks carried reason=parent-leaving from=S-parent asks=2"));

    // The answer given on the child's card reaches the child's waiting connection.
    state->approvePermission(false, "conn:1");
    ASSERT_EQ(permission.written->size(), 1u);
    EXPECT_NE(permission.written->front().find(R"("behavior":"allow")"), npos);
    EXPECT_TRUE(question.written->empty());
}

TEST_F(CarriedChildAsksTest, AnExitedChildsAskGoesWithTheLeavingCard) {
    expectDrainedWithTheCard([&] { table.erase(500); });
}

TEST_F(CarriedChildAsksTest, AnAskWhoseOwnEventNamesTheLeavingCardGoesWithIt) {
    expectDrainedWithTheCard([&] {
        JSONValue original = childEvent().rawJSON;
        original["session_id"] = "S-parent";
        const auto folded = ClaudeChildChannel::foldedChildEvent(parseHookEvent(original), "S-parent",
                                                                 "S-child", "claude -p", false);
        ASSERT_TRUE(folded);
        for (auto& request : state->permissionQueue())
            request = PermissionRequest(*folded, request.continuation(), request.promptId(), false);
    });
}

TEST_F(CarriedChildAsksTest, AnAskWithoutTheChildsOwnEventGoesWithTheLeavingCard) {
    expectDrainedWithTheCard([&] {
        for (auto& request : state->permissionQueue()) {
            JSONValue payload = request.event().rawJSON;
            payload.erase(std::string(StatusDriverRouting::foldedChildOriginalKey));
            request =
                PermissionRequest(parseHookEvent(payload), request.continuation(), request.promptId(), false);
        }
    });
}

TEST_F(CarriedChildAsksTest, ALeavingCardWithoutFoldedAsksCarriesNothing) {
    HeldConnection own = queuePermission("S-parent", "conn:9");
    state->removeSession("S-parent", StatusRemovalReason::sessionEnded);
    queue.runPending();
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(own.written->size(), 1u);
    EXPECT_FALSE(logged("held asks carried"));
    EXPECT_TRUE(state->claudeChildren().stores().orphanChildTasks.empty());
}

TEST_F(ClaudeRegistryTest, APrintChildsEventsLandOnItsParentCardAsTheModeSays) {
    printFamily();
    parentCard();
    state->handleEvent(childEvent({{"agent_type", ""}}));
    EXPECT_FALSE(state->cards().contains("S-child")) << "merge: no card of its own";
    const auto& rows = state->cards().at("S-parent").subagents;
    ASSERT_TRUE(rows.contains("S-child"));
    EXPECT_EQ(rows.at("S-child").agentType, "claude -p");

    // A helper of the child is remembered; its end is not the child's.
    state->handleEvent(childEvent({{"hook_event_name", "Stop"}, {"agent_id", "helper-1"}}));
    EXPECT_EQ(state->claudeChildren().stores().foldedChildHelpers.at("helper-1"), "S-child");

    settings.setValue("pluginSessionMode", "hide");
    const auto before = state->cards().at("S-parent");
    state->handleEvent(childEvent({{"tool_name", "Read"}}));
    EXPECT_EQ(state->cards().at("S-parent").currentTool, before.currentTool) << "hide: nothing on the parent";
    EXPECT_FALSE(state->cards().contains("S-child"));
    // Its end still ends its child task there; a helper's end does not.
    state->sessions().at("S-parent").childTaskEpisodeChildren = {"S-child"};
    state->handleEvent(childEvent({{"hook_event_name", "Stop"}, {"agent_id", "helper-1"}}));
    EXPECT_TRUE(state->cards().at("S-parent").childTaskEpisodeChildren.contains("S-child"));
    state->handleEvent(childEvent({{"hook_event_name", "Stop"}}));
    EXPECT_FALSE(state->cards().at("S-parent").childTaskEpisodeChildren.contains("S-child"));

    settings.setValue("pluginSessionMode", "separate");
    state->handleEvent(childEvent());
    EXPECT_TRUE(state->cards().contains("S-child")) << "separate: its own card";
}

TEST_F(ClaudeRegistryTest, OnlyAnUnclaimedSparesEventsOtherThanItsPromptAreDropped) {
    table[700] = {
        1, processEpoch, {"claude"}, {{"CLAUDE_CODE_SESSION_KIND", "bg"}, {"CLAUDE_BG_SOURCE", "spare"}}};
    fs::create_directories(profile.path() / "sessions");
    writeFile(profile.path() / "sessions" / "700.json", R"({"pid":700,"sessionId":"S-spare","spare":true})");
    const auto spareEvent = [&](const std::string& name) {
        return parseHookEvent(JSONValue{{"hook_event_name", name},
                                        {"session_id", "S-spare"},
                                        {"_ppid", 700},
                                        {"_claude_config_dir", profile.path().string()}});
    };
    EXPECT_TRUE(state->claudeChildren().agentViewSpareEvent(spareEvent("PreToolUse")));
    state->handleEvent(spareEvent("PreToolUse"));
    EXPECT_FALSE(state->cards().contains("S-spare")) << "dropped";
    EXPECT_FALSE(state->claudeChildren().agentViewSpareEvent(spareEvent("UserPromptSubmit")));

    // The registry no longer calls it a spare of that session, or it was not born a spare.
    writeFile(profile.path() / "sessions" / "700.json", R"({"pid":700,"sessionId":"S-spare"})");
    EXPECT_FALSE(state->claudeChildren().agentViewSpareEvent(spareEvent("PreToolUse")));
    writeFile(profile.path() / "sessions" / "700.json", R"({"pid":700,"sessionId":"S-spare","spare":true})");
    table[700].start = processEpoch + 1s; // a new process under the pid: read afresh
    table[700].environment["CLAUDE_BG_SOURCE"] = "user";
    EXPECT_FALSE(state->claudeChildren().agentViewSpareEvent(spareEvent("PreToolUse")));
    EXPECT_TRUE(state->claudeChildren().hookProcessIsBackgroundJob(700));
    EXPECT_FALSE(state->claudeChildren().stores().backgroundJobProcesses.at(700).spareBorn);

    // A spare's source without the background kind is no spare either.
    table[700].start = processEpoch + 3s;
    table[700].environment = {{"CLAUDE_BG_SOURCE", "spare"}};
    EXPECT_FALSE(state->claudeChildren().agentViewSpareEvent(spareEvent("PreToolUse")));
    EXPECT_FALSE(state->claudeChildren().stores().backgroundJobProcesses.at(700).spareBorn);

    // Once the session has a card its events are never dropped.
    table[700].start = processEpoch + 2s;
    table[700].environment = {{"CLAUDE_CODE_SESSION_KIND", "bg"}, {"CLAUDE_BG_SOURCE", "spare"}};
    EXPECT_TRUE(state->claudeChildren().agentViewSpareEvent(spareEvent("PreToolUse")));
    addCard("S-spare");
    EXPECT_FALSE(state->claudeChildren().agentViewSpareEvent(spareEvent("PreToolUse")));
}

// Session S-parent at pid 400 parked background job "job-1", which runs at pid 800 as session S-job.
struct ParkedJobTest : ClaudeRegistryTest {
    ParkedJobTest() {
        printFamily();
        parentCard();
        table[800] = {1,
                      processEpoch + 5s,
                      {"claude", "--resume", "S-parent", "--fork-session"},
                      {{"CLAUDE_CODE_SESSION_KIND", "bg"}}};
        fs::create_directories(profile.path() / "sessions");
        writeFile(profile.path() / "sessions" / "400.json",
                  R"({"pid":400,"sessionId":"S-parent","parkedJobId":"job-1"})");
        registerJob(true);
    }
    void registerJob(bool parked) {
        writeFile(profile.path() / "sessions" / "800.json",
                  parked ? R"({"pid":800,"sessionId":"S-job","jobId":"job-1"})"
                         : R"({"pid":800,"sessionId":"S-job"})");
    }
    HookEvent jobEvent(const std::string& name = "PreToolUse") {
        return parseHookEvent(JSONValue{{"hook_event_name", name},
                                        {"session_id", "S-job"},
                                        {"tool_name", "Bash"},
                                        {"_ppid", 800},
                                        {"_claude_config_dir", profile.path().string()}});
    }
};

TEST_F(ParkedJobTest, AParkedJobsEventLandsOnTheCardThatParkedIt) {
    addCard("S-job").source = "claude"; // the job's own card, not asking
    const auto folded = state->hostAdoptedEvent(jobEvent());
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->sessionId, "S-parent");
    EXPECT_EQ(folded->rawJSON["agent_type"], "claude --bg");
    EXPECT_FALSE(state->cards().contains("S-job")) << "its own card is withdrawn";
    const auto& stores = state->claudeChildren().stores();
    EXPECT_EQ(stores.foldedChildren.at("S-job"),
              (ClaudeChildFoldPass::Fold{profile.path().string(), "S-parent", true}));
    EXPECT_TRUE(stores.parkedJobLinks.contains(profile.path().string() + std::string(1, '\0') + "job-1"));
    // Folded now: the child door carries its later events.
    EXPECT_EQ(state->hostAdoptedEvent(jobEvent())->sessionId, "S-parent");
}

TEST_F(ParkedJobTest, HideFoldsWithoutARowAndSeparateNotAtAll) {
    settings.setValue("pluginSessionMode", "separate");
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent()));
    settings.setValue("pluginSessionMode", "hide");
    const auto folded = state->claudeChildren().parkedJobFoldedEvent(jobEvent());
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->rawJSON[std::string(StatusDriverRouting::hiddenSubsessionAskKey)], true);
    EXPECT_FALSE(state->claudeChildren().stores().foldedChildren.at("S-job").rail);
}

TEST_F(ParkedJobTest, AnAskingJobCardOrAnUnparkedJobKeepsItsEvents) {
    addCard("S-job", AgentActivity::needsInput).source = "claude";
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent())) << "waits until its ask is gone";
    state->updateSessions([](SessionMap& cards) { cards.erase("S-job"); });

    // Registered but not parked: afterwards only what could park it reads the registry again.
    registerJob(false);
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent()));
    EXPECT_TRUE(state->claudeChildren().stores().backgroundJobProcesses.at(800).notParked);
    registerJob(true);
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent())) << "no registry read";
    EXPECT_TRUE(state->claudeChildren().parkedJobFoldedEvent(jobEvent("PermissionRequest")));
}

// Counts the times a folder is opened, as every read of the session registry opens its "sessions" folder.
class FolderOpens {
public:
    explicit FolderOpens(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0);
    }
    ~FolderOpens() { ::close(fd_); }
    FolderOpens(const FolderOpens&) = delete;
    FolderOpens& operator=(const FolderOpens&) = delete;

    /// The opens of the folder itself so far. Read after every call that may open it: two opens left
    /// unread in a row would reach us as one.
    int count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len == 0 && (event->mask & IN_OPEN))
                    ++opens_;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return opens_;
    }

private:
    int fd_;
    int opens_ = 0;
};

TEST_F(ParkedJobTest, AJobKnownNotToBeParkedCostsNoProcessReadAndOnlyItsAsksReadTheRegistry) {
    registerJob(false);
    FolderOpens registryReads(profile.path() / "sessions");
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent()));
    EXPECT_EQ(registryReads.count(), 1);
    ASSERT_TRUE(state->claudeChildren().stores().backgroundJobProcesses.at(800).notParked);
    const int environments = environmentReads;
    const int lookups = parentLookups;

    // Parked by now, but nothing the job does apart from asking reads the registry or its process again.
    registerJob(true);
    for (const char* name :
         {"PreToolUse", "PostToolUse", "UserPromptSubmit", "SubagentStart", "SubagentStop", "Stop"}) {
        EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent(name))) << name;
        EXPECT_EQ(registryReads.count(), 1) << name;
    }
    EXPECT_EQ(environmentReads, environments);
    EXPECT_EQ(parentLookups, lookups);

    // Its asks read the registry each time, and the one that finds it parked folds it.
    registerJob(false);
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent("Notification")));
    EXPECT_EQ(registryReads.count(), 2);
    registerJob(true);
    EXPECT_TRUE(state->claudeChildren().parkedJobFoldedEvent(jobEvent("PermissionRequest")));
    EXPECT_EQ(registryReads.count(), 3);
    EXPECT_EQ(environmentReads, environments) << "the process was classified once";

    // A card whose own process sends the event and was never seen as a background job costs no read at all.
    SessionSnapshot& other = addCard("S-other");
    other.source = "claude";
    other.cliPid = 900;
    table[900] = {1, processEpoch, {"claude"}, {{"CLAUDE_CODE_SESSION_KIND", "bg"}}};
    const int lives = liveReads;
    JSONValue own = jobEvent().rawJSON;
    own["session_id"] = "S-other";
    own["_ppid"] = 900;
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(parseHookEvent(own)));
    EXPECT_EQ(liveReads, lives);
    EXPECT_EQ(environmentReads, environments);
    EXPECT_EQ(registryReads.count(), 3);
}

TEST_F(ParkedJobTest, TheDoorPassesOverWhatIsNoParkedJobOfThisMachine) {
    JSONValue remote = jobEvent().rawJSON;
    remote["_remote_host_id"] = "host-1";
    JSONValue codex = jobEvent().rawJSON;
    codex["_source"] = "codex";
    JSONValue unnamed = jobEvent().rawJSON;
    unnamed["session_id"] = "default";
    for (const JSONValue& payload : {remote, codex, unnamed})
        EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(parseHookEvent(payload))) << payload.dump();
    table[800].environment.clear(); // no background job
    table[800].start = processEpoch + 6s;
    EXPECT_FALSE(state->claudeChildren().parkedJobFoldedEvent(jobEvent()));
}

// The census side of the same family: job-1's record in one pass of the profile.
struct ParkedJobVerdictTest : ParkedJobTest {
    using Verdict = ClaudeParkedJobVerdict;

    ClaudeAgentList::Record
    jobRecord(ClaudeAgentList::Activity activity = ClaudeAgentList::Activity::waiting) {
        ClaudeAgentList::Record record;
        record.sessionID = "S-job";
        record.backgroundID = "job-1";
        record.pid = 800;
        record.kind = "background";
        record.activity = activity;
        return record;
    }
    ClaudeChildFoldPass freshPass(bool withRegistry = true) {
        ClaudeChildFoldPass pass;
        pass.profile = profile.path().string();
        if (withRegistry)
            pass.registry = ClaudeChildChannel::readSessionRegistry(pass.profile);
        pass.censusSessionIDs = {"S-job"};
        return pass;
    }
    Verdict verdictOf(const ClaudeAgentList::Record& record, ClaudeChildFoldPass& pass,
                      const std::vector<std::string>& existing = {}) {
        return state->claudeChildren().parkedJobVerdict(record, pass.profile, existing, pass);
    }
    std::string linkKey() const { return profile.path().string() + std::string(1, '\0') + "job-1"; }
};

TEST_F(ParkedJobVerdictTest, AParkedJobFoldsOntoItsParentAndItsOwnCardGoes) {
    addCard("S-job").source = "claude";
    auto pass = freshPass();
    EXPECT_EQ(verdictOf(jobRecord(), pass, {"S-job"}), Verdict::folded());
    EXPECT_FALSE(state->cards().contains("S-job")) << "its own card is withdrawn";
    EXPECT_EQ(pass.folds.at("S-job"), (ClaudeChildFoldPass::Fold{pass.profile, "S-parent", true}));
    EXPECT_EQ(pass.observations.at("S-parent").waiting, std::set<std::string>{"child-task:S-job"});
    EXPECT_TRUE(state->claudeChildren().stores().parkedJobLinks.contains(linkKey()));

    // Only background records with a job id are parked jobs.
    auto interactive = jobRecord();
    interactive.kind = "interactive";
    auto unnamed = jobRecord();
    unnamed.backgroundID.reset();
    for (const auto& record : {interactive, unnamed}) {
        auto other = freshPass();
        EXPECT_EQ(verdictOf(record, other), Verdict::unlinked());
        EXPECT_TRUE(other.folds.empty());
    }

    // A job without a session id is known by its job id.
    auto anonymous = jobRecord();
    anonymous.sessionID.reset();
    auto other = freshPass();
    EXPECT_EQ(verdictOf(anonymous, other), Verdict::folded());
    EXPECT_TRUE(other.folds.contains("claude-bg:job-1"));
}

TEST_F(ParkedJobVerdictTest, TheRowShowsOnlyWhileTheJobWorksOrWaitsAndNeverInHide) {
    using Activity = ClaudeAgentList::Activity;
    struct Case {
        const char* mode;
        Activity activity;
        bool rail;
        bool working;
    };
    const Case cases[] = {
        {"merge", Activity::working, true, true}, {"merge", Activity::waiting, true, false},
        {"merge", Activity::idle, false, false},  {"merge", Activity::unknown, false, false},
        {"hide", Activity::working, false, true}, {"hide", Activity::waiting, false, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.mode) + " " + std::to_string(static_cast<int>(item.activity)));
        settings.setValue("pluginSessionMode", item.mode);
        auto pass = freshPass();
        ASSERT_EQ(verdictOf(jobRecord(item.activity), pass), Verdict::folded());
        EXPECT_EQ(pass.folds.at("S-job").rail, item.rail);
        const auto& observation = pass.observations.at("S-parent");
        EXPECT_EQ(observation.working, item.working);
        EXPECT_EQ(observation.waiting.contains("child-task:S-job"), item.activity == Activity::waiting);
    }
}

TEST_F(ParkedJobVerdictTest, AStoredLinkCarriesThePassUntilTheJobOrTheParentChanges) {
    auto first = freshPass();
    ASSERT_EQ(verdictOf(jobRecord(), first), Verdict::folded());

    // No registry this time: the link found last time holds.
    auto unread = freshPass(false);
    EXPECT_EQ(verdictOf(jobRecord(), unread), Verdict::folded());

    // The parent process has ended: an orphan in the folding modes, the link kept; elsewhere nothing.
    const CannedProcess parent = table.at(400);
    table.erase(400);
    for (const char* mode : {"merge", "hide"}) {
        settings.setValue("pluginSessionMode", mode);
        auto pass = freshPass(false);
        EXPECT_EQ(verdictOf(jobRecord(), pass), Verdict::orphan("S-parent")) << mode;
        EXPECT_TRUE(pass.folds.empty());
    }
    EXPECT_TRUE(state->claudeChildren().stores().parkedJobLinks.contains(linkKey()));
    settings.setValue("pluginSessionMode", "separate");
    auto separate = freshPass(false);
    EXPECT_EQ(verdictOf(jobRecord(), separate), Verdict::unlinked());
    settings.setValue("pluginSessionMode", "merge");
    table[400] = parent;

    // The parent is registered but names no parked job any more: the link goes.
    writeFile(profile.path() / "sessions" / "400.json", R"({"pid":400,"sessionId":"S-parent"})");
    auto unparked = freshPass();
    EXPECT_EQ(verdictOf(jobRecord(), unparked), Verdict::unlinked());
    EXPECT_FALSE(state->claudeChildren().stores().parkedJobLinks.contains(linkKey()));

    // The job's process started again under its pid: the link goes too.
    writeFile(profile.path() / "sessions" / "400.json",
              R"({"pid":400,"sessionId":"S-parent","parkedJobId":"job-1"})");
    auto relinked = freshPass();
    ASSERT_EQ(verdictOf(jobRecord(), relinked), Verdict::folded());
    table[800].start = processEpoch + 6s;
    auto restarted = freshPass(false);
    EXPECT_EQ(verdictOf(jobRecord(), restarted), Verdict::unlinked());
    EXPECT_FALSE(state->claudeChildren().stores().parkedJobLinks.contains(linkKey()));
}

TEST_F(ParkedJobVerdictTest, SeparateFoldsOnlyOntoTheCardHoldingTheJobsQuestion) {
    settings.setValue("pluginSessionMode", "separate");
    auto pass = freshPass();
    EXPECT_EQ(verdictOf(jobRecord(), pass), Verdict::unlinked());
    state->sessions()
        .at("S-parent")
        .openPrompts.push_back(
            OpenPrompt{"child-task:S-job", PromptKind::question, PromptOrigin::childTask, clock.now()});
    auto asked = freshPass();
    EXPECT_EQ(verdictOf(jobRecord(), asked), Verdict::folded());
    EXPECT_TRUE(asked.folds.at("S-job").rail);
}

TEST_F(ParkedJobVerdictTest, NoFoldWhileTheJobsCardAsksOrTheParentCardIsNotSingledOut) {
    addCard("S-job", AgentActivity::needsInput).source = "claude";
    auto asking = freshPass();
    EXPECT_EQ(verdictOf(jobRecord(), asking, {"S-job"}), Verdict::unlinked());
    EXPECT_TRUE(state->cards().contains("S-job")) << "kept until its ask is gone";
    state->updateSessions([](SessionMap& cards) { cards.erase("S-job"); });

    // The parent's card is the job's own, or two cards claim the parent.
    auto own = freshPass();
    EXPECT_EQ(verdictOf(jobRecord(), own, {"S-parent"}), Verdict::unlinked());
    EXPECT_TRUE(state->cards().contains("S-parent"));
    SessionSnapshot& twin = addCard("S-twin");
    twin.providerSessionId = "S-parent";
    twin.cliPid = 400;
    auto twins = freshPass();
    EXPECT_EQ(verdictOf(jobRecord(), twins), Verdict::unlinked());
}

TEST_F(ParkedJobVerdictTest, AQueuedFoldedAskOfTheJobAddsNothingToWaiting) {
    ASSERT_TRUE(state->hostAdoptedEvent(jobEvent())) << "the door folds the job first";
    HeldConnection permission;
    state->handlePermissionRequest(jobEvent("PermissionRequest"), "conn:1", permission.channel());
    queue.runPending();
    ASSERT_EQ(state->permissions().size(), 1u);
    ASSERT_EQ(StatusDriverRouting::foldedAsker(state->permissions().front().event()), "S-job");

    auto pass = freshPass();
    ASSERT_EQ(verdictOf(jobRecord(), pass), Verdict::folded());
    EXPECT_TRUE(pass.observations.at("S-parent").waiting.empty());
}

TEST_F(ParkedJobVerdictTest, TheCensusGivesAFoldedJobNoCardAndMarksAnOrphan) {
    const std::string folder = profile.path().string();
    ClaudeAgentList::Snapshot snapshot{{jobRecord(ClaudeAgentList::Activity::working)}, true};
    state->claudeCensus().integrate(snapshot, folder, clock.now());
    EXPECT_EQ(state->cards().size(), 1u) << "no card for the folded job";
    EXPECT_TRUE(state->cards().at("S-parent").subagents.contains("S-job"));
    EXPECT_EQ(state->claudeChildren().stores().foldedChildren.at("S-job").parentKey, "S-parent");

    // The parent process ends: the job gets its own card, marked as the orphan of the parent's session.
    table.erase(400);
    state->claudeCensus().integrate(snapshot, folder, clock.now());
    const auto job = std::ranges::find_if(
        state->cards(), [](const auto& entry) { return entry.second.providerSessionId == "S-job"; });
    ASSERT_NE(job, state->cards().end());
    EXPECT_EQ(state->claudeChildren().stores().orphanChildTasks.at(job->first), "S-parent");
    EXPECT_FALSE(state->claudeChildren().stores().foldedChildren.contains("S-job"));
}

// A real job process that resumes a fork of this test's own process as the parent session, read through the
// kernel's process table and hand-written registry files.
TEST_F(ClaudeRegistryTest, ARealForkedJobProcessFoldsInTheCensusAndAtTheDoor) {
    state->claudeChildren().setProcessFacts(ClaudeChildLink::liveProcessFacts());
    const std::int32_t self = ::getpid();
    PeerProcess job({"/usr/bin/python3", "-c", "import signal\nsignal.pause()", "claude", "--resume",
                     "S-parent", "--fork-session"},
                    {"CLAUDE_CODE_SESSION_KIND=bg"}, profile.path() / "job.log");
    ASSERT_GT(job.pid(), 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto resumes = [&] {
        const auto arguments = ProcessInfo::arguments(job.pid());
        return arguments && ClaudeChildLink::argvResumes(*arguments, "S-parent");
    };
    while (!resumes() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(resumes());

    SessionSnapshot& parent = addCard("S-parent");
    parent.cliPid = self;
    parent.cliStartTime = ProcessInfo::startTime(self);
    const fs::path sessions = profile.path() / "sessions";
    fs::create_directories(sessions);
    writeFile(sessions / (std::to_string(self) + ".json"),
              R"({"pid":)" + std::to_string(self) + R"(,"sessionId":"S-parent","parkedJobId":"job-1"})");
    writeFile(sessions / (std::to_string(job.pid()) + ".json"),
              R"({"pid":)" + std::to_string(job.pid()) + R"(,"sessionId":"S-job","jobId":"job-1"})");

    ClaudeAgentList::Record record;
    record.sessionID = "S-job";
    record.backgroundID = "job-1";
    record.pid = job.pid();
    record.kind = "background";
    record.activity = ClaudeAgentList::Activity::working;
    ClaudeChildFoldPass pass;
    pass.profile = profile.path().string();
    pass.registry = ClaudeChildChannel::readSessionRegistry(pass.profile);
    EXPECT_EQ(state->claudeChildren().parkedJobVerdict(record, pass.profile, {}, pass),
              ClaudeParkedJobVerdict::folded());
    EXPECT_EQ(pass.folds.at("S-job").parentKey, "S-parent");

    const auto folded = state->claudeChildren().parkedJobFoldedEvent(
        parseHookEvent(JSONValue{{"hook_event_name", "PreToolUse"},
                                 {"session_id", "S-job"},
                                 {"tool_name", "Bash"},
                                 {"_ppid", job.pid()},
                                 {"_claude_config_dir", profile.path().string()}}));
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->sessionId, "S-parent");
    EXPECT_EQ(folded->rawJSON["agent_type"], "claude --bg");
}

TEST_F(ClaudeRegistryTest, OrphanRecordsTellObserversOnlyOfChanges) {
    drainTold();
    const auto toldOrphans = [&] {
        const auto fields = drainTold();
        return std::count(fields.begin(), fields.end(), AppStateField::claudeOrphanChildTasks);
    };
    state->claudeChildren().markOrphan("child", "P1");
    EXPECT_EQ(toldOrphans(), 1);
    state->claudeChildren().markOrphan("child", "P1");
    EXPECT_EQ(toldOrphans(), 0);
    state->claudeChildren().markOrphan("child", "P2");
    EXPECT_EQ(toldOrphans(), 1);
    state->claudeChildren().markOrphan("other", std::nullopt);
    EXPECT_EQ(toldOrphans(), 0);
    EXPECT_FALSE(state->claudeChildren().stores().orphanChildTasks.contains("other"));
    state->claudeChildren().markOrphan("child", std::nullopt);
    EXPECT_EQ(toldOrphans(), 1);
    EXPECT_TRUE(state->claudeChildren().stores().orphanChildTasks.empty());
}

TEST_F(ClaudeRegistryTest, AFoldPassReplacesItsProfilesFoldsAndPrunesDeadMemos) {
    table[10] = {1, processEpoch, {}, {}};
    table[20] = {1, processEpoch, {}, {}};
    table[30] = {1, std::nullopt, {}, {}};
    auto& stores = state->claudeChildren().stores();
    stores.foldedChildren = {{"a", {"/p", "P", false}}, {"b", {"/q", "Q", false}}, {"c", {"/q", "Q", true}}};
    stores.orphanChildTasks = {{"kept", "P"}, {"gone", "P"}};
    addCard("kept");
    const ClaudeChildLink::Parent link{"P", {10, processEpoch}, {20, processEpoch}};
    stores.printChildLinks = {{10, {{10, processEpoch}, std::nullopt}},
                              {20, {{20, processEpoch + 1s}, std::nullopt}}, // the pid was reused
                              {30, {{30, std::nullopt}, link}},
                              {40, {{40, processEpoch}, link}}}; // gone
    auto& execLinks = state->codexExecChildren().memos().childLinks;
    execLinks = {{40, {{40, processEpoch}, std::nullopt}}, {10, {{10, processEpoch}, std::nullopt}}};
    stores.backgroundJobProcesses = {{20, {{20, processEpoch}, true, false, false}},
                                     {30, {{30, processEpoch}, true, false, false}}};
    stores.parkedJobLinks = {{"job1", link}, {"job2", {"P", {10, processEpoch}, {40, processEpoch}}}};
    drainTold();

    ClaudeChildFoldPass pass;
    pass.profile = "/q";
    pass.folds = {{"c", {"/q", "Q2", false}}, {"a", {"/q", "Q", false}}};
    state->claudeChildren().finishFoldPass(pass, clock.now());

    EXPECT_EQ(stores.foldedChildren, (std::map<std::string, ClaudeChildFoldPass::Fold>{
                                         {"a", {"/q", "Q", false}}, {"c", {"/q", "Q2", false}}}));
    EXPECT_EQ(stores.orphanChildTasks, (std::map<std::string, std::string>{{"kept", "P"}}));
    const auto keys = [](const auto& map) {
        std::vector<typename std::decay_t<decltype(map)>::key_type> out;
        for (const auto& entry : map)
            out.push_back(entry.first);
        return out;
    };
    EXPECT_EQ(keys(stores.printChildLinks), (std::vector<std::int32_t>{10, 30}));
    EXPECT_EQ(keys(execLinks), (std::vector<std::int32_t>{10}));
    EXPECT_EQ(keys(stores.backgroundJobProcesses), (std::vector<std::int32_t>{20}));
    EXPECT_EQ(keys(stores.parkedJobLinks), (std::vector<std::string>{"job1"}));
    const auto fields = drainTold();
    EXPECT_EQ(std::count(fields.begin(), fields.end(), AppStateField::claudeOrphanChildTasks), 1);

    // Nothing to prune: the observers hear nothing.
    state->claudeChildren().finishFoldPass(pass, clock.now());
    const auto quiet = drainTold();
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), AppStateField::claudeOrphanChildTasks), 0);
}

TEST_F(ClaudeRegistryTest, AFoldPassKeepsOneRowPerChildMovesItWithItsParentAndTellsTheParents) {
    for (const char* key : {"A", "B", "other"})
        addCard(key).source = "claude";
    const auto rows = [&](const std::string& key) {
        std::vector<std::string> ids;
        for (const auto& [id, row] : state->cards().at(key).subagents)
            ids.push_back(id + " " + row.agentType);
        return ids;
    };
    const auto childTasks = [&](const std::string& key) {
        std::vector<std::string> ids;
        for (const auto& prompt : state->cards().at(key).openPrompts)
            if (prompt.origin == PromptOrigin::childTask)
                ids.push_back(prompt.id);
        return ids;
    };
    ClaudeChildFoldPass elsewhere;
    elsewhere.profile = "/other";
    elsewhere.folds = {{"o", {"/other", "other", true}}};
    state->claudeChildren().finishFoldPass(elsewhere, clock.now());

    ClaudeChildFoldPass pass;
    pass.profile = "/q";
    pass.folds = {{"job", {"/q", "A", true}}};
    pass.observations["A"].waiting.insert(SessionSnapshot::childTaskPromptId("job"));
    const TimePoint first = clock.now();
    state->claudeChildren().finishFoldPass(pass, first);
    clock.advance(5s);
    state->claudeChildren().finishFoldPass(pass, clock.now());
    EXPECT_EQ(rows("A"), std::vector<std::string>{"job claude --bg"}) << "one row, however many passes";
    EXPECT_EQ(state->cards().at("A").subagents.at("job").lastEventAt, clock.now());
    EXPECT_EQ(childTasks("A"), std::vector<std::string>{"child-task:job"});

    // The child moves to B: A loses the row and hears the empty observation.
    pass.folds = {{"job", {"/q", "B", true}}};
    pass.observations.clear();
    state->claudeChildren().finishFoldPass(pass, clock.now());
    EXPECT_TRUE(rows("A").empty());
    EXPECT_TRUE(childTasks("A").empty());
    EXPECT_EQ(rows("B"), std::vector<std::string>{"job claude --bg"});

    // A fold without its rail shows no row; an empty pass ends this profile's folds only.
    pass.folds = {{"job", {"/q", "B", false}}};
    state->claudeChildren().finishFoldPass(pass, clock.now());
    EXPECT_TRUE(rows("B").empty());
    ClaudeChildFoldPass empty;
    empty.profile = "/q";
    state->claudeChildren().finishFoldPass(empty, clock.now());
    EXPECT_EQ(state->claudeChildren().stores().foldedChildren,
              (std::map<std::string, ClaudeChildFoldPass::Fold>{{"o", {"/other", "other", true}}}));
    EXPECT_EQ(rows("other"), std::vector<std::string>{"o claude --bg"});
}

// Writes down, at every refresh of the state, which cards show a child's question.
struct ChildQuestionWitness : SettableVisibility {
    std::vector<std::vector<std::string>> seen;
    void observeSettleTransitions(const SessionMap& cards, const CardChanges&, AttentionObservers&) override {
        std::vector<std::string> asking;
        for (const auto& [key, card] : cards)
            if (std::ranges::any_of(card.openPrompts, [](const OpenPrompt& prompt) {
                    return prompt.origin == PromptOrigin::childTask;
                }))
                asking.push_back(key);
        if (!asking.empty() && (seen.empty() || seen.back() != asking))
            seen.push_back(asking);
    }
};

TEST(ClaudeChildFoldPass, TheParentsHearTheirObservationsInAscendingKeyOrder) {
    const auto witness = std::make_shared<ChildQuestionWitness>();
    AppStateFixture app([&](AppStateServices& services) { services.visibility = witness; });
    ClaudeChildFoldPass pass;
    pass.profile = "/q";
    for (const char* key : {"C", "A", "B"}) {
        app.addCard(key, AgentActivity::idle).source = "claude";
        pass.observations[key].waiting.insert(SessionSnapshot::childTaskPromptId(std::string("job-") + key));
    }
    app.state->claudeChildren().finishFoldPass(pass, app.clock.now());
    EXPECT_EQ(witness->seen, (std::vector<std::vector<std::string>>{{"A"}, {"A", "B"}, {"A", "B", "C"}}));
}

TEST_F(ClaudeRegistryTest, WithdrawingEveryFoldForgetsTheParkedJobMemoryEvenWithoutFolds) {
    auto& stores = state->claudeChildren().stores();
    const Parent link{"P", {10, processEpoch}, {20, processEpoch}};
    stores.parkedJobLinks = {{"job", link}};
    stores.backgroundJobProcesses = {{20, {{20, processEpoch}, true, false, false}}};
    addCard("child");
    state->claudeChildren().markOrphan("child", "P");
    state->claudeChildren().withdrawFolds(std::nullopt);
    EXPECT_TRUE(stores.parkedJobLinks.empty());
    EXPECT_TRUE(stores.backgroundJobProcesses.empty());
    EXPECT_TRUE(stores.orphanChildTasks.empty());
}

TEST_F(ClaudeRegistryTest, OutsideTheFoldingModesAPassReadsTheRegistryOnlyForAParkedQuestion) {
    fs::create_directories(profile.path() / "sessions");
    writeFile(profile.path() / "sessions" / "400.json", registryFile(400, "S-parent"));
    ClaudeAgentList::Snapshot snapshot;
    snapshot.records.emplace_back();
    snapshot.records.back().kind = "background";
    const std::string folder = profile.path().string();
    EXPECT_TRUE(state->claudeChildren().passRegistry(snapshot, folder)) << "merge by default";
    settings.setValue("pluginSessionMode", "separate");
    EXPECT_FALSE(state->claudeChildren().passRegistry(snapshot, folder));
    addCard("asking").openPrompts.push_back({SessionSnapshot::childTaskPromptId("job"), PromptKind::question,
                                             PromptOrigin::childTask, clock.now()});
    ASSERT_TRUE(state->claudeChildren().passRegistry(snapshot, folder));
    EXPECT_EQ(state->claudeChildren().passRegistry(snapshot, folder)->size(), 1u);
    snapshot.records.back().kind = "interactive";
    EXPECT_FALSE(state->claudeChildren().passRegistry(snapshot, folder))
        << "no background record, no registry";
}

TEST_F(ClaudeRegistryTest, FoldedChildHelpersAreBoundedByLiveRows) {
    SessionSnapshot& parent = addCard("parent");
    parent.subagents.emplace("row-live", SubagentState("row-live", "claude -p", clock.clock()));
    for (int index = 0; index < 127; ++index)
        state->claudeChildren().noteFoldedChildHelper("row-" + std::to_string(index), "child");
    state->claudeChildren().noteFoldedChildHelper("row-live", "child");
    EXPECT_EQ(state->claudeChildren().stores().foldedChildHelpers.size(), 128u);
    state->claudeChildren().noteFoldedChildHelper("row-live", "child-2"); // already known: nothing is dropped
    EXPECT_EQ(state->claudeChildren().stores().foldedChildHelpers.size(), 128u);
    state->claudeChildren().noteFoldedChildHelper("row-new", "child-3");
    EXPECT_EQ(state->claudeChildren().stores().foldedChildHelpers,
              (std::map<std::string, std::string>{{"row-live", "child-2"}, {"row-new", "child-3"}}));
}

TEST_F(ClaudeRegistryTest, AFullHelperMapOfLiveRowsStillTakesANewHelper) {
    SessionSnapshot& parent = addCard("parent");
    for (int index = 0; index < 128; ++index) {
        const std::string row = "row-" + std::to_string(index);
        parent.subagents.emplace(row, SubagentState(row, "claude -p", clock.clock()));
        state->claudeChildren().noteFoldedChildHelper(row, "child");
    }
    state->claudeChildren().noteFoldedChildHelper("row-new", "child-2");
    const auto& helpers = state->claudeChildren().stores().foldedChildHelpers;
    EXPECT_EQ(helpers.size(), 129u) << "every helper still shows a row: nothing to prune";
    EXPECT_EQ(helpers.at("row-new"), "child-2");
}

} // namespace
} // namespace vidav::testing
