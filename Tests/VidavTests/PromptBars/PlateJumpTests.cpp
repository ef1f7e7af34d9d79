// A click on the permission plate: the jump, the checks that follow it on the injected clock, and the
// collapse, sound and shake they lead to.
#include "Vidav/PromptBars/PlateJump.h"

#include "../AppState/AppStateTestSupport.h"
#include "ScriptedJumpPresenter.h"
#include "Vidav/Panel/JumpAnimationHelper.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

/// Answers the plate's probes from a script (no once it runs out) and counts them.
struct ScriptedProbes : TerminalVisibility {
    std::deque<bool> answers;
    int asked = 0;
    bool isSessionTabVisible(const SessionSnapshot&) override {
        ++asked;
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class PlateJumpTest : public ::testing::Test {
protected:
    PlateJumpTest() {
        fixture.addCard("s1");
        fixture.state->setSurface(ZidizeSurface::approvalCard("s1"));
        fixture.settings.setValue(PlateJump::collapseSetting, true);
    }

    std::unique_ptr<PlateJump> makeJump() {
        PlateJump::Services services{
            fixture.queue, fixture.state->panel(), fixture.state->panel(), fixture.state->panel(), jumps,
            *fixture.sounds, probes, fixture.settings,
            // Off the main thread in the application; here the answer still comes back through the queue.
            [this](std::function<bool()> probe, std::function<void(bool)> done) {
                const bool answer = probe();
                fixture.queue.post([done, answer] { done(answer); });
            },
            [this] { return reduceMotion; }};
        return std::make_unique<PlateJump>(std::move(services),
                                           [this](double offset) { offsets.push_back(offset); });
    }

    std::optional<SessionSnapshot> session() const { return fixture.state->cards().at("s1"); }
    bool collapsed() const { return fixture.state->surface().kind() == ZidizeSurface::Kind::collapsed; }
    std::size_t errorSounds() const {
        return static_cast<std::size_t>(std::ranges::count(fixture.sounds->previewed, "8bit_error"));
    }

    std::shared_ptr<ScriptedProbes> probes = std::make_shared<ScriptedProbes>();
    testing::AppStateFixture fixture{[this](AppStateServices& services) { services.terminals = probes; }};
    ScriptedJumpPresenter jumps;
    std::vector<double> offsets;
    bool reduceMotion = false;
};

TEST_F(PlateJumpTest, WithTheSettingOffAClickOnlyJumps) {
    fixture.settings.setValue(PlateJump::collapseSetting, false);
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    const auto jump = makeJump();
    jump->click(session(), "s1");
    fixture.queue.advance(3s);
    EXPECT_EQ(jumps.jumpedSessionIds(), std::vector<std::string>{"s1"});
    EXPECT_EQ(probes->asked, 0);
    EXPECT_FALSE(collapsed());
    EXPECT_EQ(errorSounds(), 0u);
    EXPECT_TRUE(offsets.empty());
}

TEST_F(PlateJumpTest, AJumpThroughHerdrCollapsesAtOnce) {
    jumps.queueOutcome(JumpOutcome::succeeded("herdr"));
    const auto jump = makeJump();
    jump->click(session(), "s1");
    EXPECT_TRUE(collapsed());
    fixture.queue.advance(3s);
    EXPECT_EQ(probes->asked, 0);
}

TEST_F(PlateJumpTest, AYesAtTheSecondProbeCollapsesAboutAFewTenthsLater) {
    probes->answers = {false, true};
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    const auto jump = makeJump();
    jump->click(session(), "s1");
    fixture.queue.advance(439ms);
    EXPECT_FALSE(collapsed());
    EXPECT_EQ(probes->asked, 1);
    fixture.queue.advance(1ms);
    EXPECT_TRUE(collapsed());
    fixture.queue.advance(3s);
    EXPECT_EQ(probes->asked, 2);
    EXPECT_EQ(errorSounds(), 0u);
    EXPECT_TRUE(offsets.empty());
}

TEST_F(PlateJumpTest, ThreeNoesPlayTheErrorSoundOnceAndShakeThePlate) {
    jumps.queueOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%3")));
    const auto jump = makeJump();
    jump->click(session(), "s1");
    fixture.queue.advance(1079ms);
    EXPECT_EQ(errorSounds(), 0u);
    fixture.queue.advance(1ms);
    EXPECT_EQ(errorSounds(), 1u);
    fixture.queue.advance(1s);
    EXPECT_EQ(probes->asked, 3);
    EXPECT_EQ(errorSounds(), 1u);
    EXPECT_FALSE(collapsed());
    const std::vector<double> shake(JumpAnimationHelper::shakeSequence.begin(),
                                    JumpAnimationHelper::shakeSequence.end());
    EXPECT_EQ(offsets, shake);
}

TEST_F(PlateJumpTest, ASecondClickOrThePlateGoingCancelsTheCheck) {
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    const auto jump = makeJump();
    jump->click(session(), "s1");
    fixture.queue.advance(200ms);
    jump->click(session(), "s1");
    fixture.queue.advance(1079ms);
    EXPECT_EQ(errorSounds(), 0u) << "the first check ended with the second click";
    fixture.queue.advance(1ms);
    EXPECT_EQ(errorSounds(), 1u);
    fixture.queue.advance(3s);
    EXPECT_EQ(errorSounds(), 1u);

    // The plate goes (the request was answered) while a check runs: nothing more happens.
    probes->answers = {false, true};
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    jump->click(session(), "s1");
    fixture.queue.advance(200ms);
    jump->cancel();
    fixture.queue.advance(3s);
    EXPECT_FALSE(collapsed());
    EXPECT_EQ(errorSounds(), 1u);
}

TEST_F(PlateJumpTest, OnlyAnApprovalCardCollapses) {
    probes->answers = {true};
    jumps.queueOutcome(JumpOutcome::succeeded("tmux"));
    const auto jump = makeJump();
    jump->click(session(), "s1");
    fixture.state->setSurface(ZidizeSurface::sessionList());
    fixture.queue.advance(1s);
    EXPECT_EQ(fixture.state->surface().kind(), ZidizeSurface::Kind::sessionList);
}

TEST_F(PlateJumpTest, WithoutASessionThePlateSoundsAndShakesAtOnce) {
    fixture.settings.setValue(PlateJump::collapseSetting, false);
    const auto jump = makeJump();
    jump->click(std::nullopt, "s1");
    EXPECT_EQ(errorSounds(), 1u);
    EXPECT_TRUE(jumps.jumpedSessionIds().empty());
    fixture.queue.advance(1s);
    EXPECT_EQ(offsets.back(), 0);

    // With reduce motion on, the sound still plays and nothing moves.
    offsets.clear();
    reduceMotion = true;
    makeJump()->click(std::nullopt, "s1");
    fixture.queue.advance(1s);
    EXPECT_EQ(errorSounds(), 2u);
    EXPECT_TRUE(offsets.empty());
}

TEST_F(PlateJumpTest, ARemoteSessionIsNotProbed) {
    auto remote = session();
    remote->remoteHostId = "build-box";
    jumps.queueOutcome(JumpOutcome::succeeded("ssh"));
    const auto jump = makeJump();
    jump->click(remote, "s1");
    fixture.queue.advance(3s);
    EXPECT_EQ(probes->asked, 0);
    EXPECT_EQ(errorSounds(), 0u);
    EXPECT_FALSE(collapsed());
}

} // namespace
} // namespace vidav
