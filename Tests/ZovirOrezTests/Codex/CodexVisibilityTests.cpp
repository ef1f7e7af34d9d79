#include "ZovirOrez/Codex/CodexVisibility.h"

#include <gtest/gtest.h>

#include <map>

namespace vidav {
namespace {

HerdrUnjoinableOccupant codexPane(std::string id, std::optional<std::string> cwd,
                                  std::optional<std::string> line = std::nullopt,
                                  std::optional<std::string> agent = "codex") {
    return {std::move(id), std::move(cwd), std::move(line), std::move(agent)};
}

TEST(CodexPaneSeatTest, OnlyOneToOneMatchesAreProven) {
    using Card = CodexPaneSeat::Card;
    using Seats = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::vector<Card> cards;
        std::vector<HerdrUnjoinableOccupant> rows;
        std::set<std::string> unavailable;
        Seats expected;
    };
    const std::vector<Case> cases{
        {"a trailing slash and a dot segment do not count",
         {{"c", "/w/p", std::nullopt}},
         {codexPane("p1", " /w/./p/ ")},
         {},
         {{"c", "p1"}}},
        {"a repeated pane id is no candidate",
         {{"c", "/w/p", std::nullopt}},
         {codexPane("p1", "/w/p"), codexPane("p1", "/w/q")},
         {},
         {}},
        {"only Codex panes",
         {{"c", "/w/p", std::nullopt}},
         {codexPane("p1", "/w/p", std::nullopt, "claude"),
          codexPane("p2", "/w/p", std::nullopt, std::nullopt)},
         {},
         {}},
        {"an unavailable pane", {{"c", "/w/p", std::nullopt}}, {codexPane("p1", "/w/p")}, {"p1"}, {}},
        {"two cards claim one pane",
         {{"a", "/w/p", std::nullopt}, {"b", "/w/p", std::nullopt}},
         {codexPane("p1", "/w/p")},
         {},
         {}},
        {"one card claims two panes",
         {{"a", "/w/p", std::nullopt}},
         {codexPane("p1", "/w/p"), codexPane("p2", "/w/p")},
         {},
         {}},
        {"titles tell two cards of one folder apart",
         {{"a", "/w/p", "Fix the build"}, {"b", "/w/p", "Write docs"}},
         {codexPane("p1", "/w/p", "\u2733 Fix the build | p"), codexPane("p2", "/w/p", "\u280B Write docs")},
         {},
         {{"a", "p1"}, {"b", "p2"}}},
        {"a truncated line decides by title and folder leaf",
         {{"a", "/w/project", "Fix the build"}},
         {codexPane("p1", "/w/project", "Fix the build | proj\u2026")},
         {},
         {{"a", "p1"}}},
        {"a truncated line of another folder",
         {{"a", "/w/project", "Fix the build"}},
         {codexPane("p1", "/w/project", "Fix the build | other...")},
         {},
         {}},
        {"a title of only spaces matches nothing",
         {{"a", "/w/p", "   "}},
         {codexPane("p1", "/w/p", "   ")},
         {},
         {}},
        {"a card without a folder matches nothing",
         {{"a", std::nullopt, std::nullopt}},
         {codexPane("p1", "/w/p")},
         {},
         {}},
        {"a pane without a folder matches nothing",
         {{"a", "/w/p", std::nullopt}},
         {codexPane("p1", "  ")},
         {},
         {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(CodexPaneSeat::provenSeats(test.cards, test.rows, test.unavailable), test.expected)
            << test.name;
}

TEST(CodexLiveThreadEvidenceTest, OnlyOwnLocksProveAndResumedOrDaemonThreadsWarrantATrial) {
    const CodexLiveThreadEvidence evidence{{"resumed"}, {"own"}, {"daemon"}};
    EXPECT_TRUE(evidence.provesLive("own"));
    EXPECT_FALSE(evidence.provesLive("resumed"));
    EXPECT_FALSE(evidence.provesLive("daemon"));
    EXPECT_TRUE(evidence.warrantsTrial("resumed"));
    EXPECT_TRUE(evidence.warrantsTrial("daemon"));
    EXPECT_FALSE(evidence.warrantsTrial("own"));
}

TEST(CodexExecLauncherTest, LaunchingThreadsAreUUIDsOtherThanTheChildsOwnOnceEach) {
    const std::string upper = "019B2F1E-0000-7000-8000-00000000ABCD";
    const std::string lower = "019b2f1e-0000-7000-8000-00000000abcd";
    const std::string other = "019b2f1e-0000-7000-8000-0000000000ff";
    using Environment = std::map<std::string, std::string>;
    EXPECT_EQ(CodexExecLauncher::launchingThreads(
                  Environment{{"CODEX_THREAD_ID", " " + upper + " "}, {"CODEX_SESSION_ID", lower}}, other),
              std::vector<std::string>{upper});
    EXPECT_EQ(CodexExecLauncher::launchingThreads(
                  Environment{{"CODEX_THREAD_ID", lower}, {"CODEX_SESSION_ID", other}}, "child"),
              (std::vector<std::string>{lower, other}));
    EXPECT_TRUE(CodexExecLauncher::launchingThreads(
                    Environment{{"CODEX_THREAD_ID", "not-a-uuid"}, {"CODEX_SESSION_ID", upper}}, lower)
                    .empty());
    EXPECT_TRUE(CodexExecLauncher::launchingThreads(Environment{{"OTHER", lower}}, "").empty());
}

TEST(CodexExecLauncherTest, TheHostIsTheFirstCodexAncestorThatIsNotAnExecRun) {
    using Arguments = std::vector<std::string>;
    const auto factsOf = [](std::map<std::int32_t, std::int32_t> parents,
                            std::map<std::int32_t, Arguments> arguments) {
        return CodexExecLauncher::ProcessFacts{
            [parents](std::int32_t pid) -> std::optional<std::int32_t> {
                const auto found = parents.find(pid);
                return found == parents.end() ? std::nullopt : std::optional(found->second);
            },
            [arguments](std::int32_t pid) -> std::optional<Arguments> {
                const auto found = arguments.find(pid);
                return found == arguments.end() ? std::nullopt : std::optional(found->second);
            }};
    };
    // child 10 ← `codex exec` 11 ← unreadable 12 ← `codex` 13 ← 1
    const auto chain = factsOf({{10, 11}, {11, 12}, {12, 13}, {13, 1}},
                               {{11, {"/usr/bin/codex", "exec", "hi"}}, {13, {"/usr/bin/codex"}}});
    const auto host = CodexExecLauncher::firstCodexHost(10, chain);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->first, 13);
    EXPECT_EQ(host->second, Arguments{"/usr/bin/codex"});
    // Only exec runs up to pid 1; a loop; no parent.
    EXPECT_EQ(CodexExecLauncher::firstCodexHost(
                  10, factsOf({{10, 11}, {11, 1}}, {{11, {"codex", "e", "x"}}, {1, {"codex"}}})),
              std::nullopt);
    EXPECT_EQ(CodexExecLauncher::firstCodexHost(10, factsOf({{10, 11}, {11, 12}, {12, 11}}, {})),
              std::nullopt);
    EXPECT_EQ(CodexExecLauncher::firstCodexHost(10, factsOf({}, {})), std::nullopt);
    // 64 ancestors are looked at, not 65.
    std::map<std::int32_t, std::int32_t> parents;
    for (std::int32_t pid = 100; pid < 200; ++pid)
        parents[pid] = pid + 1;
    EXPECT_EQ(CodexExecLauncher::firstCodexHost(100, factsOf(parents, {{164, {"codex"}}}))->first, 164);
    EXPECT_EQ(CodexExecLauncher::firstCodexHost(100, factsOf(parents, {{165, {"codex"}}})), std::nullopt);
}

} // namespace
} // namespace vidav
