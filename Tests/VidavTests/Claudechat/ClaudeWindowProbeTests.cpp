// The chat window probe over a hand-made accessibility tree: what one window reads as, the switch of the chat
// app's web accessibility tree, the holds after failed reads, the quiet hold, and the trips. The uptime is
// the fake tree's, which only slow elements advance.
#include "FakeClaudeWindowTree.h"
#include "Vidav/Claudechat/ClaudeWindowProbe.h"
#include "Vidav/Claudechat/ClaudechatWindowChannel.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::FakeChatButton;
using testing::FakeChatPage;
using testing::FakeClaudeWindowTree;

constexpr std::string_view probeChatId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr std::string_view otherChatUrl = "https://claude.ai/chat/9b2c1a7e-0000-4000-8000-00000000000b";

ClaudeWindowReading chatReading(bool streaming, bool awaiting = false) {
    return {std::string(probeChatId), streaming, awaiting};
}

struct ProbeHarness {
    std::shared_ptr<FakeClaudeWindowTree> tree = std::make_shared<FakeClaudeWindowTree>();
    std::shared_ptr<ClaudeWindowOwnershipMemo> memo;
    std::vector<std::string> lines;
    std::unique_ptr<ClaudeWindowProbe> probe;
    TimePoint now = TimePoint{std::chrono::seconds{1'800'000'000}};
    bool sourceEnabled = true;

    explicit ProbeHarness(std::shared_ptr<ClaudeWindowOwnershipMemo> ownership =
                              std::make_shared<InMemoryClaudeWindowOwnershipMemo>(),
                          ClaudeWindowProbe::Limits limits = ClaudechatWindowChannel::limits)
        : memo(std::move(ownership)) {
        build(limits);
    }
    /// `treeOn`: the tree is already on and nobody's memo names this process, so the probe reads without
    /// warming up.
    explicit ProbeHarness(bool treeOn) : memo(std::make_shared<InMemoryClaudeWindowOwnershipMemo>()) {
        tree->manualAccessibility = treeOn;
        build(ClaudechatWindowChannel::limits);
    }
    ProbeHarness(const ProbeHarness&) = delete;
    ProbeHarness& operator=(const ProbeHarness&) = delete;

    void build(ClaudeWindowProbe::Limits limits) {
        tree->memo = memo;
        probe = std::make_unique<ClaudeWindowProbe>(
            tree, limits, memo, [this](std::string_view line) { lines.emplace_back(line); },
            [tree = tree] { return tree->uptime(); });
    }
    ClaudeWindowReport tick(Duration after = 2s) {
        now += after;
        return probe->tick(ClaudeWindowGate{tree->pid, sourceEnabled, true, true, tree->voiceOver}, now);
    }
    bool logged(std::string_view line) const { return std::ranges::find(lines, line) != lines.end(); }
};

// ---- Allow-lists and the page's fixed knowledge ----

TEST(ClaudeWindowAccess, ANameOffTheAllowListNeverReachesTheService) {
    ProbeHarness harness;
    const std::vector<ClaudeAXElement> windows = harness.tree->show({FakeChatPage{}});
    const auto callsBefore = harness.tree->calls().size();

    EXPECT_EQ(harness.probe->guardedRead("AXValue", windows[0]), std::nullopt);
    EXPECT_EQ(harness.probe->guardedRead("AXSelectedText", windows[0], 2.0F), std::nullopt);

    EXPECT_EQ(harness.tree->calls().size(), callsBefore);
    EXPECT_EQ(harness.probe->refusals(), 2);
    EXPECT_EQ(harness.probe->axCalls(), 0);
    EXPECT_EQ(std::ranges::count(harness.lines, "claude window: refused an attribute outside the allow-list"),
              2);
    EXPECT_NE(harness.probe->guardedRead("AXRole", windows[0]), std::nullopt) << "a listed name is read";
    EXPECT_EQ(harness.probe->axCalls(), 1);
}

TEST(ClaudeWindowAccess, ThisDesktopsLayerHasNothingToRead) {
    SystemClaudeWindowAccessibility system;
    EXPECT_EQ(system.claudeProcessIdentifier(), std::nullopt);
    EXPECT_FALSE(system.isTrusted());
    EXPECT_FALSE(system.assistiveTechnologyRunning());
    const ClaudeAXElement app = system.applicationElement(1);
    EXPECT_EQ(system.copyValue("AXWindows", app), std::nullopt);
    EXPECT_FALSE(system.setValue(true, "AXManualAccessibility", app, 2.0F));
}

TEST(ClaudeWindowAccess, PermissionSignaturesNeedEveryClassOfAListAndALowRank) {
    const auto classesOf = [](int index) {
        std::vector<std::string> classes;
        for (const std::string_view name :
             ClaudePermissionMatcher::classLists()[static_cast<std::size_t>(index)])
            classes.emplace_back(name);
        return classes;
    };
    std::vector<std::string> extra = classesOf(1);
    extra.emplace_back("hover:bg-accent");
    std::vector<std::string> missing = classesOf(2);
    missing.pop_back();
    struct Case {
        const char* name;
        std::optional<std::string> role;
        std::optional<std::string> id;
        std::optional<std::vector<std::string>> classes;
        int rank;
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {"list 1 with extra classes", "AXButton", std::nullopt, extra, 0, 1},
        {"list 2 at the last rank", "AXButton", "", classesOf(2), 16, 2},
        {"rank 17", "AXButton", std::nullopt, classesOf(0), 17, std::nullopt},
        {"one class missing from every list", "AXButton", std::nullopt, missing, 0, std::nullopt},
        {"not a button", "AXLink", std::nullopt, classesOf(0), 0, std::nullopt},
        {"a DOM id", "AXButton", "allow", classesOf(0), 0, std::nullopt},
        {"no class list", "AXButton", std::nullopt, std::nullopt, 0, std::nullopt},
        {"an empty class list", "AXButton", std::nullopt, std::vector<std::string>{}, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudePermissionMatcher::signature(c.role, c.id, c.classes, c.rank), c.expected) << c.name;
}

TEST(ClaudeWindowAccess, TheSettingsMemoKeepsAnIntegerAndRemovesTheKeyForNone) {
    InMemorySettingsBackend settings;
    SettingsClaudeWindowOwnershipMemo memo(settings);
    const std::string key(SettingsClaudeWindowOwnershipMemo::key);
    EXPECT_EQ(memo.ownedPid(), std::nullopt);
    memo.setOwnedPid(4242);
    EXPECT_EQ(settings.storedValue(key), JSONValue(4242));
    EXPECT_EQ(memo.ownedPid(), 4242);
    memo.setOwnedPid(std::nullopt);
    EXPECT_EQ(settings.storedValue(key), std::nullopt) << "absent removes the key rather than storing 0";
    settings.setValue(key, JSONValue("4242"));
    EXPECT_EQ(memo.ownedPid(), std::nullopt) << "a value that is not a number reads as absent";
    settings.setValue(key, JSONValue(4294967297.0));
    EXPECT_EQ(memo.ownedPid(), 1) << "cut to 32 bits";
}

// ---- One window's reading ----

TEST(ClaudeWindowReadingTable, AWindowReadsAsItsPageShows) {
    const std::string chat = "https://claude.ai/chat/3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    std::vector<FakeChatButton> seventeenPlain(17, FakeChatButton{});
    std::vector<FakeChatButton> lateCard{FakeChatButton::stop()};
    lateCard.insert(lateCard.end(), seventeenPlain.begin(), seventeenPlain.end() - 1);
    lateCard.push_back(FakeChatButton::permission(0));
    lateCard.push_back(FakeChatButton::permission(1));
    struct Case {
        const char* name;
        FakeChatPage page;
        std::vector<ClaudeWindowReading> expected;
    };
    const std::vector<Case> cases{
        {"the stop among the buttons",
         {.url = chat, .buttons = {FakeChatButton{}, FakeChatButton::stop()}},
         {chatReading(true)}},
        {"the stop as the tail, no other button", {.url = chat, .stopAsTail = true}, {chatReading(true)}},
        {"sr-only with another class is no stop",
         {.url = chat, .buttons = {FakeChatButton{.classes = std::vector<std::string>{"sr-only", "px-md"}}}},
         {chatReading(false)}},
        {"sr-only with a DOM id is no stop",
         {.url = chat,
          .buttons = {FakeChatButton{.domId = "x", .classes = std::vector<std::string>{"sr-only"}}}},
         {chatReading(false)}},
        {"two signatures with the stop: a permission card",
         {.url = chat,
          .buttons = {FakeChatButton::stop(), FakeChatButton::permission(0), FakeChatButton::permission(2)}},
         {chatReading(true, true)}},
        {"two signatures without the stop now or before",
         {.url = chat, .buttons = {FakeChatButton::permission(0), FakeChatButton::permission(1)}},
         {chatReading(false)}},
        {"one signature twice is no card",
         {.url = chat,
          .buttons = {FakeChatButton::stop(), FakeChatButton::permission(0), FakeChatButton::permission(0)}},
         {chatReading(true)}},
        {"signatures past rank 16 do not count", {.url = chat, .buttons = lateCard}, {chatReading(true)}},
        {"one signature and an unreadable low-rank button, first read",
         {.url = chat,
          .buttons = {FakeChatButton::stop(), FakeChatButton::permission(0), FakeChatButton::unread()}},
         {}},
        {"an unreadable button with no stop and no card",
         {.url = chat, .buttons = {FakeChatButton::unread()}},
         {chatReading(false)}},
        {"the plain web scheme", {.url = "http://claude.ai/chat/3F2504E0-4F89-11D3-9A0C-0305E82C3301"}, {}},
        {"a host ending in the name without a dot",
         {.url = "https://notclaude.ai/chat/3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
         {}},
        {"another site", {.url = "https://example.com/chat/3F2504E0-4F89-11D3-9A0C-0305E82C3301"}, {}},
        {"a sub-host of the chat host",
         {.url = "https://WWW.Claude.AI/chat/3F2504E0-4F89-11D3-9A0C-0305E82C3301?x=1"},
         {chatReading(false)}},
        {"another path gives no id", {.url = "https://claude.ai/settings/profile"}, {ClaudeWindowReading{}}},
        {"a chat path without a UUID gives no id",
         {.url = "https://claude.ai/chat/new"},
         {ClaudeWindowReading{}}},
        {"a chat area without children", {.url = chat, .empty = true}, {}},
        {"the button search fails", {.url = chat, .searchFails = true}, {}},
    };
    for (const Case& c : cases) {
        ProbeHarness harness(true);
        harness.tree->show({c.page});
        EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed(c.expected)) << c.name;
    }
}

TEST(ClaudeWindowReadingMemory, AnUnsettledCardKeepsTheSameConversationsWait) {
    ProbeHarness harness(true);
    const auto windows = harness.tree->show({FakeChatPage{
        .buttons = {FakeChatButton::stop(), FakeChatButton::permission(0), FakeChatButton::permission(2)}}});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true, true)}));
    harness.tree->reshow(windows[0],
                         FakeChatPage{.buttons = {FakeChatButton::stop(), FakeChatButton::permission(0),
                                                  FakeChatButton::unread()}});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true, true)}));
}

TEST(ClaudeWindowReadingMemory, TheStopsNameKeepsAnAnswerStreamingAndAFailedCountDropsItAfterTheHold) {
    ProbeHarness harness(true);
    const auto windows = harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));

    FakeChatPage named;
    named.nameCounts = {{"Stop response", 0}, {"Detener respuesta", 1}};
    harness.tree->reshow(windows[0], named);
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)})) << "counted in Spanish";

    FakeChatPage uncounted;
    uncounted.nameCounts = {{"Stop response", std::nullopt}, {"Detener respuesta", std::nullopt}};
    harness.tree->reshow(windows[0], uncounted);
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)})) << "the first failure holds";
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({})) << "the second drops it";
    EXPECT_TRUE(
        harness.logged("claude window: an answer's reading was lost after failed reads (the stop's name "
                       "uncounted 2); its card rests calmly"))
        << ::testing::PrintToString(harness.lines);
}

// ---- Holds ----

TEST(ClaudeWindowHolds, AStreamingWindowsFailedReadRepeatsItsReadingOnceThenDropsWithTheLostLine) {
    ProbeHarness harness(true);
    const auto windows = harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    ASSERT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));
    harness.tree->reshow(windows[0], FakeChatPage{.empty = true});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));
    EXPECT_TRUE(harness.lines.empty());
    harness.tree->reshow(windows[0], FakeChatPage{.url = "https://example.com/"});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({}));
    EXPECT_EQ(harness.lines,
              std::vector<std::string>{"claude window: an answer's reading was lost after failed "
                                       "reads (no claude.ai area 1, no document tail 1); its card "
                                       "rests calmly"});
}

TEST(ClaudeWindowHolds, TheLostLineCountsTheKindOfEachFailedRead) {
    struct Case {
        const char* name;
        FakeChatPage page;
        std::string counted;
    };
    const std::vector<Case> cases{
        {"no chat area", {.url = "https://example.com/"}, "no claude.ai area 2"},
        {"no tail", {.empty = true}, "no document tail 2"},
        {"the search failed", {.searchFails = true}, "button search failed 2"},
        {"a button that may be the stop unread",
         {.buttons = {FakeChatButton::unread()}},
         "a possible stop unread 2"},
    };
    for (const Case& c : cases) {
        ProbeHarness harness(true);
        const auto windows = harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
        ASSERT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)})) << c.name;
        harness.tree->reshow(windows[0], c.page);
        EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}))
            << c.name << ": held once";
        EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({})) << c.name;
        std::string expected("claude window: an answer's reading was lost after failed reads (");
        expected.append(c.counted).append("); its card rests calmly");
        EXPECT_EQ(harness.lines, std::vector<std::string>{expected}) << c.name;
    }
}

TEST(ClaudeWindowHolds, APermissionCardCountsWhileTheStopShowedOnThePreviousRead) {
    ProbeHarness harness(true);
    const auto windows = harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    ASSERT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));
    const FakeChatPage card{.buttons = {FakeChatButton::permission(1), FakeChatButton::permission(2)}};
    harness.tree->reshow(windows[0], card);
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true, true)}))
        << "the stop showed on the previous read";
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(false, false)}))
        << "neither now nor on the previous read";
}

TEST(ClaudeWindowHolds, TwoQuietReadsEndAStreamingAnswer) {
    ProbeHarness harness(true);
    const auto windows = harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    ASSERT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));
    harness.tree->reshow(windows[0], FakeChatPage{});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)})) << "one quiet read";
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(false)})) << "two quiet reads";
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(false)}));
}

TEST(ClaudeWindowHolds, AWindowReachedAfterTheBudgetIsNotRead) {
    ProbeHarness harness(true);
    const auto windows = harness.tree->show(
        {FakeChatPage{.buttons = {FakeChatButton::stop()}}, FakeChatPage{.url = std::string(otherChatUrl)}});
    harness.tree->makeSlow(windows[0], 1.5);
    const auto before = harness.tree->callsOn(windows[1]);
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));
    EXPECT_EQ(harness.tree->callsOn(windows[1]), before) << "nothing of the second window was read";
}

// ---- The tree switch ----

TEST(ClaudeWindowTreeSwitch, AnOffTreeIsRememberedThenSwitchedOnWarmedAndReleased) {
    ProbeHarness harness;
    harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::warming());
    EXPECT_EQ(harness.tree->memoAtWrites,
              (std::vector<std::optional<std::int32_t>>{FakeClaudeWindowTree::chatPid}))
        << "the memo is set before the write";
    EXPECT_EQ(harness.tree->writes, std::vector<bool>{true});
    EXPECT_TRUE(harness.probe->weSetManualAccessibility());
    EXPECT_TRUE(harness.logged("claude window: tree requested"));
    EXPECT_EQ(harness.tick(3900ms), ClaudeWindowReport::warming());
    EXPECT_EQ(harness.tick(100ms), ClaudeWindowReport::observed({chatReading(true)}))
        << "4 s after the request";

    harness.sourceEnabled = false;
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::closed());
    EXPECT_EQ(harness.tree->writes, (std::vector<bool>{true, false}));
    EXPECT_EQ(harness.memo->ownedPid(), std::nullopt);
    EXPECT_TRUE(harness.logged("claude window: tree released"));
}

TEST(ClaudeWindowTreeSwitch, AnOnTreeIsTakenBackOnlyWhenTheMemoNamesThisProcess) {
    for (const std::optional<std::int32_t> remembered :
         {std::optional<std::int32_t>(FakeClaudeWindowTree::chatPid), std::optional<std::int32_t>(77),
          std::optional<std::int32_t>()}) {
        const bool ours = remembered == FakeClaudeWindowTree::chatPid;
        ProbeHarness harness(std::make_shared<InMemoryClaudeWindowOwnershipMemo>(remembered));
        harness.tree->manualAccessibility = true;
        harness.tree->show({FakeChatPage{}});
        EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(false)})) << "no warm-up";
        EXPECT_EQ(harness.probe->weSetManualAccessibility(), ours);
        EXPECT_EQ(harness.logged("claude window: tree left on by an earlier run, taken back"), ours);
        harness.probe->detach(false);
        EXPECT_EQ(harness.tree->writes, ours ? std::vector<bool>{false} : std::vector<bool>{})
            << "never written false unless we wrote it true";
        EXPECT_EQ(harness.memo->ownedPid(), ours ? std::nullopt : remembered);
    }
}

TEST(ClaudeWindowTreeSwitch, VoiceOverDropsOwnershipAndNothingIsWritten) {
    {
        ProbeHarness atAttach(
            std::make_shared<InMemoryClaudeWindowOwnershipMemo>(FakeClaudeWindowTree::chatPid));
        atAttach.tree->voiceOver = true;
        atAttach.tree->show({FakeChatPage{}});
        EXPECT_EQ(atAttach.tick(), ClaudeWindowReport::observed({chatReading(false)}));
        EXPECT_EQ(atAttach.memo->ownedPid(), std::nullopt);
        atAttach.probe->detach(true);
        EXPECT_TRUE(atAttach.tree->writes.empty());
    }
    ProbeHarness later;
    later.tree->show({FakeChatPage{}});
    ASSERT_EQ(later.tick(), ClaudeWindowReport::warming());
    later.tree->voiceOver = true;
    EXPECT_EQ(later.tick(5s), ClaudeWindowReport::observed({chatReading(false)}));
    EXPECT_TRUE(later.logged("claude window: voiceover on, the tree is left on"));
    EXPECT_FALSE(later.probe->weSetManualAccessibility());
    EXPECT_EQ(later.memo->ownedPid(), std::nullopt);
    later.sourceEnabled = false;
    EXPECT_EQ(later.tick(), ClaudeWindowReport::closed());
    EXPECT_EQ(later.tree->writes, std::vector<bool>{true}) << "the tree is left on";
}

TEST(ClaudeWindowTreeSwitch, ATreeAnsweringNoBooleanIsReadOnly) {
    ProbeHarness harness;
    harness.tree->manualAccessibility.reset();
    harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));
    EXPECT_EQ(std::ranges::count(harness.tree->calls(), "copyValue AXManualAccessibility"), 3);
    EXPECT_TRUE(harness.logged("claude window: tree state unreadable, read only"));
    harness.probe->detach(false);
    EXPECT_TRUE(harness.tree->writes.empty());
}

TEST(ClaudeWindowTreeSwitch, AFailedReleaseKeepsTheMemoForTheNextRunToTakeBack) {
    InMemorySettingsBackend settings;
    const std::string key(SettingsClaudeWindowOwnershipMemo::key);
    auto tree = std::make_shared<FakeClaudeWindowTree>();
    {
        ProbeHarness first(std::make_shared<SettingsClaudeWindowOwnershipMemo>(settings));
        first.tree = tree;
        first.tree->memo = first.memo;
        first.probe = std::make_unique<ClaudeWindowProbe>(
            tree, ClaudechatWindowChannel::limits, first.memo,
            [&](std::string_view line) { first.lines.emplace_back(line); },
            [tree] { return tree->uptime(); });
        tree->show({FakeChatPage{}});
        ASSERT_EQ(first.tick(), ClaudeWindowReport::warming());
        tree->failingWrites = 3;
        first.probe->detach(false);
        EXPECT_TRUE(first.logged("claude window: tree release failed"));
        EXPECT_EQ(settings.storedValue(key), JSONValue(FakeClaudeWindowTree::chatPid));
    }
    ProbeHarness next(std::make_shared<SettingsClaudeWindowOwnershipMemo>(settings));
    next.tree = tree;
    next.probe = std::make_unique<ClaudeWindowProbe>(
        tree, ClaudechatWindowChannel::limits, next.memo,
        [&](std::string_view line) { next.lines.emplace_back(line); }, [tree] { return tree->uptime(); });
    EXPECT_EQ(next.tick(), ClaudeWindowReport::observed({chatReading(false)}));
    EXPECT_TRUE(next.logged("claude window: tree left on by an earlier run, taken back"));
    next.probe->detach(false);
    EXPECT_EQ(tree->writes, (std::vector<bool>{true, false}));
    EXPECT_EQ(settings.storedValue(key), std::nullopt);
}

// ---- Trips ----

TEST(ClaudeWindowTrips, AnHourOfFiringTripsWithTheConversationBlamedAndFreshCardTimeIsNotCounted) {
    ProbeHarness harness(true);
    const auto windows = harness.tree->show({FakeChatPage{.buttons = {FakeChatButton::stop()}}});
    ASSERT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}));
    harness.tree->reshow(windows[0],
                         FakeChatPage{.buttons = {FakeChatButton::stop(), FakeChatButton::permission(0),
                                                  FakeChatButton::permission(2)}});
    ASSERT_EQ(harness.tick(1000s), ClaudeWindowReport::observed({chatReading(true, true)}));
    ASSERT_EQ(harness.tick(3000s), ClaudeWindowReport::observed({chatReading(true, true)}))
        << "a permission card seen now pauses the clock";
    harness.tree->reshow(windows[0], FakeChatPage{.buttons = {FakeChatButton::stop()}});
    ASSERT_EQ(harness.tick(1s), ClaudeWindowReport::observed({chatReading(true)}));
    EXPECT_EQ(harness.tick(2600s), ClaudeWindowReport::observed({chatReading(true)})) << "3600 s of firing";
    EXPECT_EQ(harness.tick(1s), ClaudeWindowReport::disabled()) << "3601 s";
    EXPECT_EQ(harness.probe->tripped(), ClaudeWindowProbe::Trip::continuousFiring);
    EXPECT_EQ(harness.probe->trippedConversation(), std::string(probeChatId));
    EXPECT_TRUE(harness.logged("claude window: fail-safe, stop shown on one window for over 60 min; window "
                               "observation off until the next chat session"));
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::disabled());

    harness.tree->pid = FakeClaudeWindowTree::chatPid + 1;
    const auto linesBefore = harness.lines.size();
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({chatReading(true)}))
        << "a new process starts untripped";
    EXPECT_EQ(harness.probe->tripped(), std::nullopt);
    EXPECT_EQ(harness.lines.size(), linesBefore) << "silently";
}

TEST(ClaudeWindowTrips, ThirtyUnresolvedPollsTripAndPollsWithoutWindowsLeaveTheStreak) {
    ProbeHarness harness(true);
    harness.tree->show({FakeChatPage{.url = "https://example.com/"}});
    for (int poll = 0; poll < 29; ++poll)
        ASSERT_EQ(harness.tick(), ClaudeWindowReport::observed({})) << poll;
    harness.tree->show({});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::observed({})) << "no windows";
    harness.tree->show({FakeChatPage{.url = "https://example.com/"}});
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::disabled());
    EXPECT_EQ(harness.probe->tripped(), ClaudeWindowProbe::Trip::unresolved);
    EXPECT_EQ(harness.probe->trippedConversation(), std::nullopt);
    EXPECT_TRUE(
        harness.logged("claude window: fail-safe, claude.ai area unreadable; window observation off until "
                       "the next chat session"));

    harness.sourceEnabled = false;
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::closed());
    EXPECT_TRUE(harness.logged("claude window: fail-safe re-armed")) << "a closed gate ends the trip";
    EXPECT_EQ(harness.probe->tripped(), std::nullopt);
}

TEST(ClaudeWindowTrips, TheChatAppQuittingForgetsItsProcessAndClearsAMemoNamingIt) {
    ProbeHarness harness;
    harness.tree->show({FakeChatPage{}});
    ASSERT_EQ(harness.tick(), ClaudeWindowReport::warming());
    harness.tree->pid.reset();
    EXPECT_EQ(harness.tick(), ClaudeWindowReport::closed());
    EXPECT_EQ(harness.memo->ownedPid(), std::nullopt);
    EXPECT_EQ(harness.tree->writes, std::vector<bool>{true}) << "the gone process's switch is not touched";
    EXPECT_EQ(harness.probe->attachedPid(), std::nullopt);
}

} // namespace
} // namespace vidav
