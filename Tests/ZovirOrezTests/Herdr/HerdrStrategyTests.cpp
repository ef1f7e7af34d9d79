// Which herdr pane a jump focuses, decided against the scripted herdr on a temporary socket: the agent list
// first, then the environment's pane while no other session holds it, then title and folder for panes whose
// agent names no session.
#include "ZovirOrez/Herdr/HerdrStrategy.h"

#include "ScriptedHerdrServer.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vidav {
namespace {

using testing::ScriptedHerdrServer;

const HerdrServerInfo pinged{"0.9.0", 17, {{"detached_server_daemon", true}}};

JumpOutcome failed(JumpFailure failure) {
    return JumpOutcome::failed(std::move(failure));
}

/// What a card brings to a jump.
struct Card {
    std::string sessionID = "S";
    EnvironmentVariables env;
    std::optional<std::set<std::string>> live = std::set<std::string>{"S"};
    std::optional<std::string> cwd = "/w/app";
    std::optional<std::string> title = "Fix the build";
    bool witnessed = false;
};

struct HerdrStrategyTest : ::testing::Test {
    ScriptedHerdrServer herdr;
    testing::TestClock clock{TimePoint{std::chrono::seconds(1'800'000'000)}};
    HerdrRosterCache cache{HerdrRosterCache::defaultTTL, clock.clock()};
    HerdrClient client{
        std::make_shared<HerdrSocketTransport>(*HerdrSocketTransport::make(herdr.path(), 2.0))};

    HerdrJumpResult jump(const Card& card, bool reachable = true) {
        return HerdrStrategy::resolve(card.sessionID, card.env, reachable ? &client : nullptr, &cache,
                                      card.live, card.cwd, card.title, card.witnessed);
    }
    HerdrJumpResult jumpToDaemonHostedCodex(const Card& card, bool reachable = true) {
        return HerdrStrategy::resolveDaemonHostedCodex(reachable ? &client : nullptr, &cache, card.cwd,
                                                       card.title);
    }
    std::vector<std::string> focused() const { return herdr.focusedPanes(); }
};

TEST_F(HerdrStrategyTest, WithoutHerdrOnlyAnEnvironmentThatProvesHerdrMakesAFailure) {
    const struct {
        const char* name;
        EnvironmentVariables env;
        bool reachable;
        std::optional<std::string> pingError; // herdr's error code for the roster's first request
        JumpOutcome outcome;
    } cases[] = {
        {"no client", {}, false, std::nullopt, JumpOutcome::notApplicable()},
        {"no client, pane id",
         {{"HERDR_PANE_ID", "p1"}},
         false,
         std::nullopt,
         failed(JumpFailure::multiplexerUnreachable("herdr socket path"))},
        {"no client, empty marker",
         {{"HERDR_ENV", ""}},
         false,
         std::nullopt,
         failed(JumpFailure::multiplexerUnreachable("herdr socket path"))},
        {"roster refused", {{"TERM", "xterm"}}, true, "pane_not_found", JumpOutcome::notApplicable()},
        {"roster refused, pane id",
         {{"HERDR_PANE_ID", "p1"}},
         true,
         "pane_not_found",
         failed(JumpFailure::paneNotFound(""))},
        {"roster busy, marker",
         {{"HERDR_ENV", "1"}},
         true,
         "busy",
         failed(JumpFailure::multiplexerUnreachable("herdr (busy)"))},
    };
    for (const auto& test : cases) {
        if (test.pingError)
            herdr.cueReply({{"error", {{"code", *test.pingError}}}});
        Card card;
        card.env = test.env;
        EXPECT_EQ(jump(card, test.reachable), (HerdrJumpResult{test.outcome, std::nullopt})) << test.name;
    }
    EXPECT_TRUE(focused().empty());

    // A server too old for the agent list is no herdr to jump through either.
    herdr.change([](ScriptedHerdrServer& server) { server.pingResult["protocol"] = 16; });
    Card marked;
    marked.env = {{"HERDR_ENV", "1"}};
    EXPECT_EQ(jump(marked).outcome, failed(JumpFailure::multiplexerUnreachable("herdr protocol 16")));
    EXPECT_EQ(jump(Card{}).outcome, JumpOutcome::notApplicable());
}

TEST_F(HerdrStrategyTest, TheAgentListsPaneIsFocusedAndAFreshRosterServesTheNextJumpWithOneRequest) {
    herdr.agents = JSONValue::parse(R"([
        {"pane_id":"p7","agent_session":{"kind":"id","value":"S"},"agent":"claude"},
        {"pane_id":"p8","agent_session":{"kind":"id","value":"T"},"agent":"claude"}])");
    Card card;
    card.env = {{"HERDR_PANE_ID", "p9"}}; // herdr's own word wins over the environment's
    EXPECT_EQ(jump(card), (HerdrJumpResult{JumpOutcome::succeeded("herdr"), pinged}));
    EXPECT_EQ(herdr.methods(), (std::vector<std::string>{"ping", "agent.list", "agent.focus"}));
    EXPECT_EQ(focused(), std::vector<std::string>{"p7"});

    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(jump(card), (HerdrJumpResult{JumpOutcome::succeeded("herdr"), pinged}));
    EXPECT_EQ(herdr.connections(), 4) << "a roster still fresh leaves only the focus to ask";
    Card other;
    other.sessionID = "T";
    EXPECT_EQ(jump(other).outcome, JumpOutcome::succeeded("herdr"));
    EXPECT_EQ(herdr.connections(), 5);

    // A session the fresh roster lacks is asked for afresh; so is every session once the roster is stale.
    Card unlisted;
    unlisted.sessionID = "U";
    EXPECT_EQ(jump(unlisted), (HerdrJumpResult{JumpOutcome::notApplicable(), pinged}));
    EXPECT_EQ(herdr.connections(), 7);
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(jump(card).outcome, JumpOutcome::succeeded("herdr"));
    EXPECT_EQ(herdr.connections(), 10);
    EXPECT_EQ(focused(), (std::vector<std::string>{"p7", "p7", "p8", "p7"}));
}

TEST_F(HerdrStrategyTest, AFailedFocusEmptiesTheCacheSoTheNextJumpAsksHerdrAgain) {
    herdr.agents =
        JSONValue::parse(R"([{"pane_id":"p7","agent_session":{"kind":"id","value":"S"},"agent":"claude"}])");
    ASSERT_EQ(jump(Card{}).outcome, JumpOutcome::succeeded("herdr"));
    ASSERT_TRUE(cache.fresh());

    // The pane closed since: the cached roster still names it, herdr no longer has it.
    herdr.change([](ScriptedHerdrServer& server) { server.agents = JSONValue::array(); });
    EXPECT_EQ(jump(Card{}), (HerdrJumpResult{failed(JumpFailure::paneNotFound("p7")), pinged}));
    EXPECT_FALSE(cache.fresh());
    EXPECT_EQ(jump(Card{}), (HerdrJumpResult{JumpOutcome::notApplicable(), pinged}));
    EXPECT_EQ(herdr.methods(), (std::vector<std::string>{"ping", "agent.list", "agent.focus", "agent.focus",
                                                         "ping", "agent.list"}));

    // Any other refusal reaches the user as herdr said it, and empties the cache too.
    herdr.change([](ScriptedHerdrServer& server) {
        server.agents = JSONValue::parse(
            R"([{"pane_id":"p7","agent_session":{"kind":"id","value":"S"},"agent":"claude"}])");
    });
    herdr.cue({});
    herdr.cue({});
    herdr.cueReply({{"error", {{"code", "busy"}}}});
    EXPECT_EQ(jump(Card{}).outcome, failed(JumpFailure::multiplexerUnreachable("herdr (busy)")));
    EXPECT_FALSE(cache.fresh());
}

TEST_F(HerdrStrategyTest, TheEnvironmentsPaneIsFocusedOnlyWhileNoOtherSessionHoldsIt) {
    herdr.agents = JSONValue::parse(R"([
        {"pane_id":"p1","agent_session":{"kind":"id","value":"LIVE"},"agent":"claude"},
        {"pane_id":"p2","agent_session":{"kind":"path","value":"/t/S.jsonl"},"agent":"claude"},
        {"pane_id":"p3","agent_session":{"kind":"id","value":"GONE"},"agent":"claude"},
        {"pane_id":"p4","agent":"claude","cwd":"/w/other/","terminal_title_stripped":"\u2733 Other | other"},
        {"pane_id":"p5","agent":"claude","cwd":"/w/./app/","terminal_title_stripped":"\u2733 Fix the build | app"},
        {"pane_id":"p6","agent":"gemini","cwd":"  ","terminal_title_stripped":"Other"}])");
    const std::set<std::string> live{"S", "LIVE"};
    const struct {
        const char* name;
        EnvironmentVariables env;
        std::optional<std::set<std::string>> live;
        bool witnessed;
        JumpOutcome outcome;
        std::optional<std::string> focus;
    } cases[] = {
        {"only the marker", {{"HERDR_ENV", "1"}}, live, false, failed(JumpFailure::paneNotFound("")), {}},
        {"no live cards known",
         {{"HERDR_PANE_ID", "p3"}},
         std::nullopt,
         false,
         failed(JumpFailure::paneNotFound("p3")),
         {}},
        {"card not live",
         {{"HERDR_PANE_ID", "p3"}},
         std::set<std::string>{"LIVE"},
         false,
         failed(JumpFailure::paneNotFound("p3")),
         {}},
        {"a live card's pane",
         {{"HERDR_PANE_ID", "p1"}},
         live,
         true,
         failed(JumpFailure::paneNotFound("p1")),
         {}},
        {"a pane of no known session",
         {{"HERDR_PANE_ID", "p2"}},
         live,
         true,
         failed(JumpFailure::paneNotFound("p2")),
         {}},
        {"a gone session's pane",
         {{"HERDR_PANE_ID", "p3"}},
         live,
         false,
         JumpOutcome::succeeded("herdr-env"),
         "p3"},
        {"another agent in another folder",
         {{"HERDR_PANE_ID", "p4"}},
         live,
         false,
         failed(JumpFailure::paneHeldElsewhere("p4", "/w/other")),
         {}},
        {"the same, witnessed",
         {{"HERDR_PANE_ID", "p4"}},
         live,
         true,
         JumpOutcome::succeeded("herdr-env"),
         "p4"},
        {"its own title and folder",
         {{"HERDR_PANE_ID", "p5"}},
         live,
         false,
         JumpOutcome::succeeded("herdr-env"),
         "p5"},
        {"a blank folder is kept raw",
         {{"HERDR_PANE_ID", "p6"}},
         live,
         false,
         failed(JumpFailure::paneHeldElsewhere("p6", "  ")),
         {}},
        {"a pane herdr lacks",
         {{"HERDR_PANE_ID", "p9"}},
         live,
         false,
         failed(JumpFailure::paneNotFound("p9")),
         "p9"},
    };
    for (const auto& test : cases) {
        const auto before = focused().size();
        Card card;
        card.env = test.env;
        card.live = test.live;
        card.witnessed = test.witnessed;
        EXPECT_EQ(jump(card), (HerdrJumpResult{test.outcome, pinged})) << test.name;
        const auto asked = focused();
        EXPECT_EQ(asked.size(), before + (test.focus ? 1 : 0)) << test.name;
        if (test.focus && asked.size() > before) {
            EXPECT_EQ(asked.back(), *test.focus) << test.name;
        }
        if (test.outcome.isFailure() && test.focus) {
            EXPECT_FALSE(cache.fresh()) << test.name;
        }
    }
}

TEST(HerdrStrategyTitles, AnIdLessOccupantIsTheCardsAgentByFolderAndTitleLine) {
    const struct {
        std::optional<std::string> line;
        std::optional<std::string> title;
        std::optional<std::string> paneFolder;
        bool same;
    } cases[] = {
        {"\u2733 T | /f", "T", "/w/project", true},
        {"T | pro\u2026", " T ", "/w/project/", true},
        {"\u280B T | pro...", "T", "/w//project", true},
        {"T\u2026", "T", "/w/project", false},
        {"T | \u2026", "T", "/w/project", false},
        {"T | prox\u2026", "T", "/w/project", false},
        {"A | B | project", "A | B", "/w/project", true},
        {"A | B | project", "A", "/w/project", false},
        {"T", "T", "/w/project", true},
        {"T2", "T", "/w/project", false},
        {"\u2800  ", "T", "/w/project", false},
        {"T", "T", "/w/elsewhere", false},
        {"T", "T", std::nullopt, false},
        {"T", std::nullopt, "/w/project", false},
        {"T", " \n", "/w/project", false},
        {std::nullopt, "T", "/w/project", false},
    };
    for (const auto& test : cases)
        for (const std::optional<std::string>& kind :
             {std::optional<std::string>("codex"), std::optional<std::string>()})
            EXPECT_EQ(HerdrStrategy::idLessOccupantIsSameAgent({"p1", test.paneFolder, test.line, kind},
                                                               "/w/project", test.title),
                      test.same)
                << test.line.value_or("(none)") << " / " << test.title.value_or("(none)");
}

TEST(HerdrStrategyEnvironments, MarkersTellHerdrAndUntrustedTerminalFacts) {
    using HerdrStrategy::envIsTrustworthy, HerdrStrategy::environmentProvesHerdr;
    EXPECT_TRUE(envIsTrustworthy({}));
    EXPECT_TRUE(envIsTrustworthy({{"TERM_PROGRAM", "kitty"}}));
    for (const char* marker : {"HERDR_ENV", "HERDR_PANE_ID", "TMUX", "TMUX_PANE", "STY", "ZELLIJ_PANE_ID"})
        EXPECT_FALSE(envIsTrustworthy({{marker, ""}})) << marker;
    EXPECT_TRUE(environmentProvesHerdr({{"HERDR_ENV", ""}}));
    EXPECT_TRUE(environmentProvesHerdr({{"HERDR_PANE_ID", "p1"}}));
    EXPECT_FALSE(environmentProvesHerdr({{"HERDR_SOCKET_PATH", "/s"}, {"TMUX", "/t,1,0"}}));
}

TEST_F(HerdrStrategyTest, ADaemonHostedCodexCardNeedsExactlyOneCodexPaneOfItsOwnAlone) {
    Card card;
    EXPECT_EQ(jumpToDaemonHostedCodex(card, false),
              (HerdrJumpResult{failed(JumpFailure::paneNotFound("")), {}}));

    const auto withAgents = [&](const char* agents) {
        herdr.change([&](ScriptedHerdrServer& server) { server.agents = JSONValue::parse(agents); });
    };
    // Two panes fit the card: neither is taken.
    withAgents(R"([
        {"pane_id":"p1","agent":"codex","cwd":"/w/app","terminal_title_stripped":"Fix the build | app"},
        {"pane_id":"p2","agent":"codex","cwd":"/w/app/","terminal_title_stripped":"\u2733 Fix the build"},
        {"pane_id":"p3","agent":"claude","cwd":"/w/app","terminal_title_stripped":"Fix the build"}])");
    EXPECT_EQ(jumpToDaemonHostedCodex(card),
              (HerdrJumpResult{failed(JumpFailure::paneNotFound("")), pinged}));

    // A Codex agent sharing its pane with another occupant is no evidence.
    const char* shared = R"({"pane_id":"p1","agent_session":{"kind":"id","value":"thread"},"agent":"codex",
                             "cwd":"/w/app","terminal_title_stripped":"Fix the build | app"},
                            {"pane_id":"p1","agent":"claude","cwd":"/w/app","terminal_title_stripped":"x"})";
    withAgents((std::string("[") + shared + "]").c_str());
    EXPECT_EQ(jumpToDaemonHostedCodex(card),
              (HerdrJumpResult{failed(JumpFailure::paneNotFound("")), pinged}));

    // One Codex pane alone, its title cut short but fitting: focused, from a roster asked afresh and kept.
    withAgents(
        (std::string("[") + shared +
         R"(,{"pane_id":"p2","agent":"codex","cwd":"/w/app","terminal_title_stripped":"Fix the build | a\u2026"}])")
            .c_str());
    cache.store(HerdrRoster{});
    EXPECT_EQ(jumpToDaemonHostedCodex(card),
              (HerdrJumpResult{JumpOutcome::succeeded("herdr-codex-title"), pinged}));
    EXPECT_EQ(focused(), std::vector<std::string>{"p2"});
    ASSERT_TRUE(cache.fresh());
    EXPECT_EQ(cache.fresh()->agents.size(), 1u) << "the roster asked is kept for the next jump";
    EXPECT_EQ(cache.fresh()->unjoinableOccupants.size(), 2u);

    herdr.cue({});
    herdr.cue({});
    herdr.cueReply({{"error", {{"code", "pane_not_found"}}}});
    EXPECT_EQ(jumpToDaemonHostedCodex(card).outcome, failed(JumpFailure::paneNotFound("p2")));
    EXPECT_FALSE(cache.fresh());
    herdr.cueReply({{"error", {{"code", "busy"}}}});
    EXPECT_EQ(jumpToDaemonHostedCodex(card),
              (HerdrJumpResult{failed(JumpFailure::multiplexerUnreachable("herdr (busy)")), {}}));
}

} // namespace
} // namespace vidav
