// A click on a session card: what it withdraws or acknowledges, and the jump check that follows it on the
// injected clock, with the card's own collapse rule.
#include "Vidav/CardControls/SessionCardClick.h"

#include "../AppState/AppStateTestSupport.h"
#include "ScriptedJumpPresenter.h"
#include "Vidav/CardControls/SessionCardActions.h"
#include "Vidav/Panel/JumpAnimationHelper.h"
#include "Vidav/PromptBars/PlateJump.h"

#include <gtest/gtest.h>

#include <deque>

namespace vidav {
namespace {

using namespace std::chrono_literals;

/// Answers the tab probe from a script (no once it runs out); the frontmost probe from its own flag.
struct CardClickProbes : TerminalVisibility {
    std::deque<bool> tabAnswers;
    bool destinationFrontmost = false;
    int tabAsked = 0;
    int frontmostAsked = 0;
    bool isSessionTabVisible(const SessionSnapshot&) override {
        ++tabAsked;
        if (tabAnswers.empty())
            return false;
        const bool answer = tabAnswers.front();
        tabAnswers.pop_front();
        return answer;
    }
    bool isJumpDestinationFrontmostForSession(const SessionSnapshot&) override {
        ++frontmostAsked;
        return destinationFrontmost;
    }
};

class SessionCardClickTest : public ::testing::Test {
protected:
    SessionCardClickTest() {
        fixture.addCard("s1");
        fixture.state->setSurface(ZidizeSurface::sessionList());
        fixture.settings.setValue(PlateJump::collapseSetting, true);
    }

    std::unique_ptr<SessionCardClick> makeClick() {
        PlateJump::Services services{
            fixture.queue,
            fixture.state->panel(),
            fixture.state->panel(),
            fixture.state->panel(),
            jumps,
            *fixture.sounds,
            probes,
            fixture.settings,
            [this](std::function<bool()> probe, std::function<void(bool)> done) {
                const bool answer = probe();
                fixture.queue.post([done, answer] { done(answer); });
            },
            [this] { return reduceMotion; },
            [this] { SessionCardActions::collapseAfterJump(fixture.state->panel()); }};
        check = std::make_unique<PlateJump>(std::move(services),
                                            [this](double offset) { offsets.push_back(offset); });
        return std::make_unique<SessionCardClick>(
            fixture.state->panel(), fixture.state->panel(), fixture.state->panel(), "s1",
            [this](const SessionSnapshot& session, const std::string& id) { check->click(session, id); },
            [this] { check->cancel(); });
    }

    SessionSnapshot& card() { return fixture.state->sessions().at("s1"); }
    bool collapsed() const { return fixture.state->surface().kind() == ZidizeSurface::Kind::collapsed; }
    std::size_t errorSounds() const {
        return static_cast<std::size_t>(std::ranges::count(fixture.sounds->previewed, "8bit_error"));
    }

    std::shared_ptr<CardClickProbes> probes = std::make_shared<CardClickProbes>();
    testing::AppStateFixture fixture{[this](AppStateServices& services) { services.terminals = probes; }};
    ScriptedJumpPresenter jumps;
    std::unique_ptr<PlateJump> check;
    std::vector<double> offsets;
    bool reduceMotion = false;
};

TEST_F(SessionCardClickTest, DragsDropsSealsAndTombstonesNeverJump) {
    const auto click = makeClick();
    EXPECT_EQ(click->click(true, false), CardClick::Step::ignore);
    EXPECT_EQ(click->click(false, true), CardClick::Step::ignore);
    EXPECT_TRUE(jumps.jumpedSessionIds().empty());

    card().failure = FailureInfo{"Crashed", std::nullopt, testing::kAppStateStart};
    card().isTombstone = true;
    EXPECT_EQ(click->click(false, false), CardClick::Step::acknowledgeOnly);
    EXPECT_TRUE(jumps.jumpedSessionIds().empty());
    EXPECT_FALSE(fixture.state->cards().contains("s1")) << "a failure tombstone goes once acknowledged";

    fixture.addCard("s1").exitSealed = true;
    EXPECT_EQ(click->click(false, false), CardClick::Step::withdraw);
    EXPECT_FALSE(fixture.state->cards().contains("s1"));
    EXPECT_TRUE(jumps.jumpedSessionIds().empty());
}

TEST_F(SessionCardClickTest, AnUnseenFailureOnALiveCardIsAcknowledgedAndJumps) {
    card().failure = FailureInfo{"Crashed", std::nullopt, testing::kAppStateStart};
    const auto click = makeClick();
    EXPECT_EQ(click->click(false, false), CardClick::Step::acknowledgeAndJump);
    EXPECT_TRUE(fixture.state->cards().at("s1").failureAcknowledged);
    EXPECT_EQ(jumps.jumpedSessionIds(), std::vector<std::string>{"s1"});
}

TEST_F(SessionCardClickTest, NoCheckWhenOffOrRemoteAndHerdrCollapsesAtOnce) {
    fixture.settings.setValue(PlateJump::collapseSetting, false);
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    const auto click = makeClick();
    click->click(false, false);
    fixture.queue.advance(3s);
    EXPECT_EQ(probes->tabAsked, 0);

    fixture.settings.setValue(PlateJump::collapseSetting, true);
    card().remoteHostId = "build-box";
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    click->click(false, false);
    fixture.queue.advance(3s);
    EXPECT_EQ(probes->tabAsked, 0);

    card().remoteHostId.reset();
    jumps.queueOutcome(JumpOutcome::succeeded("herdr"));
    click->click(false, false);
    EXPECT_TRUE(collapsed());
    EXPECT_EQ(probes->tabAsked, 0);
}

TEST_F(SessionCardClickTest, ThreeMissesSoundOnceAndShakeAndTheFrontmostProbeCounts) {
    jumps.queueOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%3")));
    const auto click = makeClick();
    click->click(false, false);
    fixture.queue.advance(119ms);
    EXPECT_EQ(probes->tabAsked, 0);
    fixture.queue.advance(1ms);
    EXPECT_EQ(probes->tabAsked, 1);
    EXPECT_EQ(probes->frontmostAsked, 1) << "asked only after the tab probe said no";
    fixture.queue.advance(320ms);
    EXPECT_EQ(probes->tabAsked, 2);
    fixture.queue.advance(639ms);
    EXPECT_EQ(errorSounds(), 0u);
    fixture.queue.advance(1ms);
    EXPECT_EQ(errorSounds(), 1u);
    fixture.queue.advance(1s);
    EXPECT_EQ(errorSounds(), 1u);
    EXPECT_FALSE(collapsed());
    EXPECT_EQ(offsets, (std::vector<double>{8, -8, 6, -6, 3, -3, 0}));

    probes->destinationFrontmost = true;
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    click->click(false, false);
    fixture.queue.advance(120ms);
    EXPECT_TRUE(collapsed()) << "the raised application counts as landed";
}

TEST_F(SessionCardClickTest, CollapseOnlyFromTheListOrACompletionCard) {
    const struct {
        ZidizeSurface surface;
        bool collapses;
    } cases[] = {{ZidizeSurface::sessionList(), true},
                 {ZidizeSurface::completionCard("other"), true},
                 {ZidizeSurface::approvalCard("s1"), false},
                 {ZidizeSurface::questionCard("s1"), false}};
    const auto click = makeClick();
    for (const auto& c : cases) {
        fixture.state->setSurface(c.surface);
        probes->tabAnswers = {true};
        jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
        click->click(false, false);
        fixture.queue.advance(200ms);
        EXPECT_EQ(collapsed(), c.collapses) << static_cast<int>(c.surface.kind());
    }
}

TEST_F(SessionCardClickTest, ASecondClickOrTheCardGoingCancelsTheCheck) {
    auto click = makeClick();
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    click->click(false, false);
    fixture.queue.advance(100ms);
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    click->click(false, false);
    fixture.queue.advance(1079ms + 100ms);
    EXPECT_EQ(probes->tabAsked, 3) << "only the second click's three probes ran";
    EXPECT_EQ(errorSounds(), 1u);

    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    click->click(false, false);
    fixture.queue.advance(500ms);
    click.reset();
    fixture.queue.advance(2s);
    EXPECT_EQ(errorSounds(), 1u) << "a cancelled check plays no sound";
}

} // namespace
} // namespace vidav
