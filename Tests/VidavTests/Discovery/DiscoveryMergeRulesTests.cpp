#include "Vidav/Discovery/DiscoveryMergeRules.h"

#include "AgentStandIn.h"
#include "TestPaths.h"

#include "ZovirOrez/Platform/ProcessIdentity.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

const TimePoint kMergeRulesStart = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};

/// Lines from a compact form: "u:" starts a user line, anything else is the agent's.
std::vector<ChatMessage> mergeRuleLines(std::initializer_list<std::string_view> texts) {
    std::vector<ChatMessage> lines;
    for (const std::string_view text : texts)
        lines.emplace_back(text.starts_with("u:"),
                           std::string(text.starts_with("u:") ? text.substr(2) : text));
    return lines;
}

TEST(DiscoveryMergeRules, ReconcilesTheCardsLinesWithTheStoresByTheirLastLines) {
    struct Case {
        std::vector<ChatMessage> live;
        std::vector<ChatMessage> read;
        bool takesRead;
    };
    const std::vector<Case> cases{
        {mergeRuleLines({"u:A", "B"}), mergeRuleLines({"u:A", "B", "u:C"}), true},
        {mergeRuleLines({"u:A", "B", "u:C"}), mergeRuleLines({"u:A", "B"}), false},
        {mergeRuleLines({"u:A", "B"}), mergeRuleLines({"X", "Y"}), true},
        {mergeRuleLines({"u:A", "X"}), mergeRuleLines({"u:A", "B", "X"}), true},
        {mergeRuleLines({"X", "u:A"}), mergeRuleLines({"u:A", "B", "X"}), false},
        {mergeRuleLines({"u:A"}), {}, false},
        {{}, mergeRuleLines({"u:A"}), true},
        // The same texts said by the other party are other lines.
        {mergeRuleLines({"u:A", "B"}), mergeRuleLines({"u:A", "u:B"}), true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto merged =
            DiscoveryMergeRules::reconcileRecentMessages(cases[index].live, cases[index].read);
        EXPECT_EQ(merged.has_value(), cases[index].takesRead) << "case " << index;
        if (merged && cases[index].takesRead) {
            EXPECT_EQ(*merged, cases[index].read) << "case " << index;
        }
    }
    // Equal lines with other ids are the same lines.
    EXPECT_FALSE(DiscoveryMergeRules::reconcileRecentMessages(mergeRuleLines({"u:A", "B"}),
                                                              mergeRuleLines({"u:A", "B"})));
}

TEST(DiscoveryMergeRules, TheCodexDesktopAppsProcessGoesOnlyToACardTheAppHosts) {
    struct Case {
        std::string source;
        std::string key;
        std::optional<std::string> termBundleId;
        bool bundleGuessed;
        bool codexTerminalHook;
        bool processIsCodexApp;
        bool adopts;
    };
    const std::vector<Case> cases{
        {"claude", "s1", std::nullopt, false, false, false, true},
        {"claude", "s1", std::nullopt, false, false, true, true},
        {"codex", "codexapp:t1", std::nullopt, false, false, true, true},
        {"codex", "t1", "com.openai.codex", false, false, true, true},
        {"codex", "t1", "com.openai.codex", true, false, true, false},
        {"codex", "t1", "com.googlecode.iterm2", false, false, false, false},
        {"codex", "t1", std::nullopt, false, false, false, false},
        {"codex", "t1", "com.openai.codex", false, false, false, true},
        {"codex", "codexapp:t1", std::nullopt, false, true, false, false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& row = cases[index];
        SessionSnapshot card(kMergeRulesStart, VidavClock::system());
        card.source = row.source;
        card.termBundleId = row.termBundleId;
        card.codexAppBundleIsProcessGuess = row.bundleGuessed;
        card.codexTerminalHook = row.codexTerminalHook;
        EXPECT_EQ(DiscoveryMergeRules::mayAdoptDiscoveredProcess(card, row.key, row.processIsCodexApp),
                  row.adopts)
            << "case " << index;
    }
}

TEST(DiscoveryMergeRules, ACodexDesktopAppCardTakesOnlyItsOwnThread) {
    struct Case {
        std::string source;
        std::optional<std::string> providerSessionId;
        bool folds;
    };
    const std::vector<Case> cases{
        {"codex", "t1", true},  {"codex", "t2", false}, {"codex", std::nullopt, true},
        {"Codex", "t2", false}, {"cursor", "t2", true}, {"no-such-agent", "t2", true},
    };
    for (const Case& row : cases)
        EXPECT_EQ(
            DiscoveryMergeRules::mayFoldDiscoveredIntoNativeAppCard(row.source, row.providerSessionId, "t1"),
            row.folds)
            << row.source << " " << row.providerSessionId.value_or("-");
}

TEST(DiscoveryMergeRules, AFindsCodexParentIsItsRootElseItsParentButNeverItself) {
    DiscoveredSession find;
    find.sessionId = "t1";
    find.source = "codex";
    EXPECT_EQ(DiscoveryMergeRules::codexParentThread(find), std::nullopt);
    find.parentSessionId = "p1";
    EXPECT_EQ(DiscoveryMergeRules::codexParentThread(find), "p1");
    find.codexRootThreadId = "r1";
    EXPECT_EQ(DiscoveryMergeRules::codexParentThread(find), "r1");
    find.codexRootThreadId = "t1";
    EXPECT_EQ(DiscoveryMergeRules::codexParentThread(find), std::nullopt) << "its own root";
    find.codexRootThreadId = "";
    EXPECT_EQ(DiscoveryMergeRules::codexParentThread(find), std::nullopt);
    find.codexRootThreadId.reset();
    find.source = "claude";
    EXPECT_EQ(DiscoveryMergeRules::codexParentThread(find), std::nullopt);
}

TEST(DiscoveryMergeRules, OfTwoCardsInTheFoldersOnlyTheOneWhoseProcessDiedIsTakenOver) {
    AgentStandIn running(paths::agentStandIn, {"wait"});
    std::optional<ProcessIdentity> ended;
    {
        AgentStandIn gone(paths::agentStandIn, {"wait"});
        ended = ProcessIdentity::current(gone.pid());
    }
    ASSERT_TRUE(ended);
    const auto liveIdentity = ProcessIdentity::current(running.pid());
    ASSERT_TRUE(liveIdentity);

    DiscoveredSession find;
    find.sessionId = "new";
    find.source = "claude";
    find.cwd = "/work/a";
    find.pid = 999'999;
    const auto cardOf = [&](const ProcessIdentity& process) {
        SessionSnapshot card(kMergeRulesStart, VidavClock::system());
        card.source = "claude";
        card.cwd = "/work/a";
        card.cliPid = process.pid;
        card.cliStartTime = process.startedAt;
        return card;
    };
    EXPECT_FALSE(DiscoveryMergeRules::mayTakeOver(cardOf(*liveIdentity), find, {}));
    EXPECT_TRUE(DiscoveryMergeRules::mayTakeOver(cardOf(*ended), find, {}));
    find.pid = liveIdentity->pid;
    EXPECT_TRUE(DiscoveryMergeRules::mayTakeOver(cardOf(*liveIdentity), find, {})) << "its own process";
    find.pid.reset();
    EXPECT_TRUE(DiscoveryMergeRules::mayTakeOver(cardOf(*liveIdentity), find, {}));

    SessionSnapshot other = cardOf(*ended);
    other.cwd = "/work/a/";
    EXPECT_FALSE(DiscoveryMergeRules::mayTakeOver(other, find, {})) << "folders compare exactly";
    other = cardOf(*ended);
    other.source = "Claude";
    EXPECT_FALSE(DiscoveryMergeRules::mayTakeOver(other, find, {})) << "sources compare exactly";
    other = cardOf(*ended);
    other.claudeAgentListIdentity = ClaudeAgentList::Identity{};
    EXPECT_FALSE(DiscoveryMergeRules::mayTakeOver(other, find, {})) << "a census card";
}

TEST(DiscoveryMergeRules, ADesktopAppCardTakesAFindOnlyWhileItsAppRuns) {
    DiscoveredSession find;
    find.sessionId = "t2";
    find.source = "codex";
    find.cwd = "/work/a";
    SessionSnapshot card(kMergeRulesStart, VidavClock::system());
    card.source = "codex";
    card.cwd = "/work/a";
    card.termBundleId = "com.openai.codex";
    ASSERT_TRUE(card.isNativeAppMode());
    EXPECT_FALSE(DiscoveryMergeRules::mayTakeOver(card, find, {})) << "the app is not running";
    EXPECT_TRUE(DiscoveryMergeRules::mayTakeOver(card, find, {"com.openai.codex"}));
    card.providerSessionId = "t1";
    EXPECT_FALSE(DiscoveryMergeRules::mayTakeOver(card, find, {"com.openai.codex"})) << "another thread";
}

} // namespace
} // namespace vidav::testing
