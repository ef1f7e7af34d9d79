#include "AppStateTestSupport.h"
#include "ChosenProcess.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

TEST(AppStateProcessGuesses, TheStoredCardTakesAndLosesItsEnvironmentGuessAgainstTheGivenOwner) {
    AppStateFixture f;
    const auto executable = testHome() / "stateguess" / "codex";
    ChosenProcess::placeShell(executable);
    ChosenProcess owner(executable, {"codex", "-c", ChosenProcess::waitingScript()}, testHome(), {});
    const auto live = ProcessIdentity::current(owner.pid());
    ASSERT_TRUE(live);
    f.addCard("c1").source = "codex";
    f.drainTold();

    const std::map<std::string, std::string> walked{{"ZELLIJ_PANE_ID", "2"}, {"GH_TOKEN", "secret"}};
    EXPECT_FALSE(f.state->applyInheritedEnvironment("missing", live, live->pid, walked));
    EXPECT_TRUE(f.state->applyInheritedEnvironment("c1", live, live->pid, walked));
    EXPECT_EQ(f.state->cards().at("c1").inheritedEnvironment,
              (std::map<std::string, std::string>{{"ZELLIJ_PANE_ID", "2"}}));
    EXPECT_TRUE(f.state->cards().at("c1").inheritedEnvironmentIsProcessGuess);
    EXPECT_EQ(f.drainTold(), std::vector<AppStateField>{AppStateField::sessions});

    EXPECT_FALSE(f.state->applyInheritedEnvironment("c1", live, live->pid, walked)) << "the same walk again";
    EXPECT_TRUE(f.drainTold().empty()) << "an unchanged card tells nobody";

    owner.end();
    EXPECT_TRUE(f.state->applyInheritedEnvironment("c1", live, std::nullopt, std::nullopt));
    EXPECT_TRUE(f.state->cards().at("c1").inheritedEnvironment.empty());
    EXPECT_FALSE(f.state->cards().at("c1").inheritedEnvironmentIsProcessGuess);
    EXPECT_EQ(f.drainTold(), std::vector<AppStateField>{AppStateField::sessions});
}

TEST(AppStateProcessGuesses, TheStoredCardGetsTheDesktopAppBundleOnlyUnderTheApp) {
    AppStateFixture f;
    const auto app = testHome() / "StateApps" / "Codex.app" / "Contents";
    const auto copy = app / "Resources" / "codex";
    ChosenProcess::placeShell(app / "MacOS" / "Codex");
    ChosenProcess::placeShell(copy);
    ChosenProcess underApp(app / "MacOS" / "Codex",
                           {"Codex", "-c",
                            std::string("echo ready $$; ") + shellQuoted(copy.string()) + " -c " +
                                shellQuoted(ChosenProcess::waitingScript()) + "; :"},
                           testHome(), {}, 2);
    const auto appCodex = ProcessIdentity::current(underApp.readyPids().back());
    const auto appItself = ProcessIdentity::current(underApp.readyPids().front());
    ASSERT_TRUE(appCodex && appItself);
    f.addCard("c1").source = "codex";
    f.drainTold();

    EXPECT_FALSE(f.state->stampCodexAppBundleFromOwningProcess("missing", appCodex));
    EXPECT_FALSE(f.state->stampCodexAppBundleFromOwningProcess("c1", appItself)) << "no parent runs the app";
    EXPECT_TRUE(f.drainTold().empty());
    EXPECT_TRUE(f.state->stampCodexAppBundleFromOwningProcess("c1", appCodex));
    EXPECT_EQ(f.state->cards().at("c1").termBundleId, "com.openai.codex");
    EXPECT_TRUE(f.state->cards().at("c1").codexAppBundleIsProcessGuess);
    EXPECT_EQ(f.drainTold(), std::vector<AppStateField>{AppStateField::sessions});

    // Judged against another owner that is not under the app: withdrawn.
    EXPECT_TRUE(f.state->stampCodexAppBundleFromOwningProcess("c1", appItself));
    EXPECT_EQ(f.state->cards().at("c1").termBundleId, std::nullopt);
    EXPECT_FALSE(f.state->cards().at("c1").codexAppBundleIsProcessGuess);
}

} // namespace
} // namespace vidav::testing
