#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Discovery/CodexProcessGuesses.h"
#include "ZovirOrez/Discovery/InheritedEnvironment.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Support/Text.h"

#include "ChosenProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

using Variables = std::map<std::string, std::string>;

SessionSnapshot guessCard(std::string source = "codex") {
    SessionSnapshot card(std::nullopt, VidavClock{[] { return TimePoint{}; }});
    card.source = std::move(source);
    return card;
}

/// A live helper process the cards can own.
std::unique_ptr<ChosenProcess> guessOwner(const Variables& environment = {}) {
    const auto executable = testHome() / "guess" / "codex";
    ChosenProcess::placeShell(executable);
    return std::make_unique<ChosenProcess>(
        executable, std::vector<std::string>{"codex", "-c", ChosenProcess::waitingScript()}, testHome(),
        environment);
}

TEST(CodexProcessGuesses, InheritedEnvironmentIsTakenOnlyFromTheLiveOwnerAndWithdrawnWhenItChanges) {
    const auto owner = guessOwner();
    const auto live = ProcessIdentity::current(owner->pid());
    ASSERT_TRUE(live);
    const auto ended = guessOwner();
    const ProcessIdentity dead = *ProcessIdentity::current(ended->pid());
    ended->end();
    const ProcessIdentity reused{live->pid, *live->startedAt - std::chrono::seconds(60)};

    const Variables pane{{"TMUX_PANE", "%7"}};
    const Variables walked{{"TMUX_PANE", "%7"}, {"OPENAI_API_KEY", "sk-secret"}};
    enum class Start { fresh, guessed, captured, bundled, hookEnvironment, claude };
    struct Case {
        const char* name;
        Start start;
        std::optional<ProcessIdentity> owning;
        std::optional<std::int32_t> walkedPid;
        std::optional<Variables> environment;
        Variables expected;
        bool guess;
        bool changed;
    };
    const std::int32_t other = live->pid + 100000;
    const std::vector<Case> cases{
        {"taken, only the captured keys", Start::fresh, live, live->pid, walked, pane, true, true},
        {"secrets alone give nothing",
         Start::fresh,
         live,
         live->pid,
         Variables{{"OPENAI_API_KEY", "k"}},
         {},
         false,
         false},
        {"another pid's walk", Start::fresh, live, other, walked, {}, false, false},
        {"a dead owner", Start::fresh, dead, dead.pid, walked, {}, false, false},
        {"hook-captured variables", Start::captured, live, live->pid, walked, {}, false, false},
        {"a terminal bundle", Start::bundled, live, live->pid, walked, {}, false, false},
        {"not a Codex card", Start::claude, live, live->pid, walked, {}, false, false},
        {"kept: the owner's walk finds it again", Start::guessed, live, live->pid, walked, pane, true, false},
        {"kept: another pid's walk", Start::guessed, live, other, std::nullopt, pane, true, false},
        {"kept: no walk", Start::guessed, live, std::nullopt, std::nullopt, pane, true, false},
        {"replaced by the owner's new variables", Start::guessed, live, live->pid,
         Variables{{"KITTY_WINDOW_ID", "3"}}, Variables{{"KITTY_WINDOW_ID", "3"}}, true, true},
        {"withdrawn: the owner's walk found nothing",
         Start::guessed,
         live,
         live->pid,
         std::nullopt,
         {},
         false,
         true},
        {"withdrawn: the owner died", Start::guessed, dead, std::nullopt, std::nullopt, {}, false, true},
        {"withdrawn: the pid holds another process",
         Start::guessed,
         reused,
         std::nullopt,
         std::nullopt,
         {},
         false,
         true},
        {"withdrawn: no owner", Start::guessed, std::nullopt, std::nullopt, std::nullopt, {}, false, true},
        {"a hook's own environment is never withdrawn", Start::hookEnvironment, dead, std::nullopt,
         std::nullopt, pane, false, false},
    };
    for (const Case& each : cases) {
        SessionSnapshot card = guessCard(each.start == Start::claude ? "claude" : "codex");
        if (each.start == Start::guessed || each.start == Start::hookEnvironment) {
            card.inheritedEnvironment = pane;
            card.inheritedEnvironmentIsProcessGuess = each.start == Start::guessed;
        }
        if (each.start == Start::captured)
            card.capturedEnvironment = {{"TERM_PROGRAM", "ghostty"}};
        if (each.start == Start::bundled)
            card.termBundleId = "com.mitchellh.ghostty";
        EXPECT_EQ(CodexProcessGuesses::applyInheritedEnvironment(card, each.owning, each.walkedPid,
                                                                 each.environment),
                  each.changed)
            << each.name;
        EXPECT_EQ(card.inheritedEnvironment, each.expected) << each.name;
        EXPECT_EQ(card.inheritedEnvironmentIsProcessGuess, each.guess) << each.name;
    }

    // Without an owning process given, the card's recorded one judges.
    SessionSnapshot recorded = guessCard();
    recorded.cliPid = live->pid;
    recorded.cliStartTime = live->startedAt;
    EXPECT_TRUE(CodexProcessGuesses::applyInheritedEnvironment(recorded, live->pid, walked));
    EXPECT_EQ(recorded.inheritedEnvironment, pane);
}

TEST(CodexProcessGuesses, TheRestoreStampWalksFromTheRecordedProcessAndDropsTheGuessOnceItEnds) {
    const Variables terminal{{"WEZTERM_PANE", "4"}, {"ANTHROPIC_API_KEY", "secret"}};
    auto owner = guessOwner(terminal);
    const auto identity = ProcessIdentity::current(owner->pid());
    ASSERT_TRUE(identity);
    SessionSnapshot card = guessCard();
    card.cliPid = identity->pid;
    card.cliStartTime = identity->startedAt;
    EXPECT_TRUE(CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(card));
    EXPECT_EQ(card.inheritedEnvironment, (Variables{{"WEZTERM_PANE", "4"}}));
    EXPECT_TRUE(card.inheritedEnvironmentIsProcessGuess);
    EXPECT_FALSE(CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(card)) << "found again";

    // A card the hook told never takes one, however the walk would answer.
    SessionSnapshot told = card;
    told.inheritedEnvironment.clear();
    told.inheritedEnvironmentIsProcessGuess = false;
    told.capturedEnvironment = {{"TMUX_PANE", "%1"}};
    EXPECT_FALSE(CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(told));
    EXPECT_TRUE(told.inheritedEnvironment.empty());

    owner->end();
    EXPECT_TRUE(CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(card));
    EXPECT_TRUE(card.inheritedEnvironment.empty());
    EXPECT_FALSE(card.inheritedEnvironmentIsProcessGuess);

    // A guessed card that lost its process record loses the guess too.
    SessionSnapshot unrecorded = guessCard();
    unrecorded.inheritedEnvironment = {{"WEZTERM_PANE", "4"}};
    unrecorded.inheritedEnvironmentIsProcessGuess = true;
    EXPECT_TRUE(CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(unrecorded));
    EXPECT_TRUE(unrecorded.inheritedEnvironment.empty());
}

TEST(CodexProcessGuesses, TheRestoreStampRemembersAMissOnlyForACardThatHadNoGuess) {
    auto owner = guessOwner({{"PATH", "/usr/bin"}});
    const auto identity = ProcessIdentity::current(owner->pid());
    ASSERT_TRUE(identity);
    SessionSnapshot card = guessCard();
    card.cliPid = identity->pid;
    card.cliStartTime = identity->startedAt;
    card.inheritedEnvironment = {{"TMUX_PANE", "%9"}};
    card.inheritedEnvironmentIsProcessGuess = true;
    const std::string key = InheritedEnvironment::walkKey(identity->pid, identity->startedAt);
    EXPECT_TRUE(CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(card)) << "the walk lost it";
    EXPECT_TRUE(card.inheritedEnvironment.empty());
    EXPECT_FALSE(InheritedEnvironmentWalkMemo::shared().contains(key)) << "a guessed card is walked again";
    EXPECT_FALSE(CodexProcessGuesses::stampInheritedEnvironmentFromAncestors(card));
    EXPECT_TRUE(InheritedEnvironmentWalkMemo::shared().contains(key));
}

/// `outer` starts `inner`, which waits; both are dash copies at those paths.
std::unique_ptr<ChosenProcess> bundleGuessPair(const std::filesystem::path& outer,
                                               const std::filesystem::path& inner) {
    ChosenProcess::placeShell(outer);
    ChosenProcess::placeShell(inner);
    const std::string command = std::string("echo ready $$; ") + shellQuoted(inner.string()) + " -c " +
                                shellQuoted(ChosenProcess::waitingScript()) + "; :";
    return std::make_unique<ChosenProcess>(outer, std::vector<std::string>{"outer", "-c", command},
                                           testHome(), Variables{}, 2);
}

SessionSnapshot ownedCard(pid_t pid) {
    SessionSnapshot card = guessCard();
    const auto identity = ProcessIdentity::current(pid);
    EXPECT_TRUE(identity);
    if (identity) {
        card.cliPid = identity->pid;
        card.cliStartTime = identity->startedAt;
    }
    return card;
}

SessionSnapshot withAppGuess(SessionSnapshot card, bool guess = true) {
    card.termBundleId = "com.openai.codex";
    card.codexAppBundleIsProcessGuess = guess;
    return card;
}

TEST(CodexProcessGuesses, TheDesktopAppBundleIsStampedUnderTheAppAndWithdrawnOutsideIt) {
    const auto app = testHome() / "Applications" / "Codex.app" / "Contents";
    const auto copy = app / "Resources" / "codex";
    const auto underApp = bundleGuessPair(app / "MacOS" / "Codex", copy);
    const auto fromTerminal = bundleGuessPair(testHome() / "bin" / "ghostty", copy);
    const pid_t appCodex = underApp->readyPids().back();
    const pid_t terminalCodex = fromTerminal->readyPids().back();

    SessionSnapshot stamped = ownedCard(appCodex);
    EXPECT_TRUE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(stamped));
    EXPECT_EQ(stamped.termBundleId, "com.openai.codex");
    EXPECT_TRUE(stamped.codexAppBundleIsProcessGuess);
    EXPECT_EQ(CodexProcessGuesses::codexAppBundleGuessStillHolds(stamped, ProcessIdentity::current(appCodex)),
              true);
    EXPECT_FALSE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(stamped)) << "holds, nothing new";

    // The app's copy started from a terminal: a guess on its card is withdrawn, none is stamped.
    SessionSnapshot wrong = withAppGuess(ownedCard(terminalCodex));
    EXPECT_TRUE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(wrong));
    EXPECT_EQ(wrong.termBundleId, std::nullopt);
    EXPECT_FALSE(wrong.codexAppBundleIsProcessGuess);
    EXPECT_FALSE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(wrong));

    // A bundle a hook gave, or another terminal's, is neither withdrawn nor replaced.
    SessionSnapshot hooked = withAppGuess(ownedCard(terminalCodex), false);
    EXPECT_FALSE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(hooked));
    EXPECT_EQ(hooked.termBundleId, "com.openai.codex");
    SessionSnapshot ghostty = ownedCard(appCodex);
    ghostty.termBundleId = "com.mitchellh.ghostty";
    EXPECT_FALSE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(ghostty));
    EXPECT_EQ(ghostty.termBundleId, "com.mitchellh.ghostty");
    SessionSnapshot claude = ownedCard(appCodex);
    claude.source = "claude";
    EXPECT_FALSE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(claude));

    // Judged against the owning process the caller gives, not the recorded one.
    SessionSnapshot other = ownedCard(terminalCodex);
    EXPECT_TRUE(
        CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(other, ProcessIdentity::current(appCodex)));
    EXPECT_EQ(other.termBundleId, "com.openai.codex");

    // Undetermined (the process cannot be judged) keeps a stamped guess and stamps nothing new.
    CodexAppServerChildren::add(appCodex);
    SessionSnapshot kept = stamped;
    EXPECT_FALSE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(kept));
    EXPECT_EQ(kept, stamped);
    SessionSnapshot unstamped = ownedCard(appCodex);
    EXPECT_FALSE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(unstamped));
    CodexAppServerChildren::remove(appCodex);

    // The owner ended: the guess goes.
    underApp->end();
    EXPECT_EQ(CodexProcessGuesses::codexAppBundleGuessStillHolds(stamped, ProcessIdentity{appCodex, {}}),
              false);
    EXPECT_TRUE(CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(stamped));
    EXPECT_EQ(stamped.termBundleId, std::nullopt);
    EXPECT_FALSE(stamped.codexAppBundleIsProcessGuess);
    EXPECT_EQ(CodexProcessGuesses::codexAppBundleToStamp(ownedCard(terminalCodex), std::nullopt),
              std::nullopt);
}

} // namespace
} // namespace vidav::testing
