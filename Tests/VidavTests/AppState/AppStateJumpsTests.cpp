// The jump bookkeeping: the generation, the recorded outcomes and their log, the cards' failures and the
// banners the user closed.
#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

TEST(AppStateJumps, OutcomesKeepTheNewestFiftySetAndClearTheCardsFailureAndAreLogged) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.drainTold();
    fixture.logLines.clear();
    state.bookkeeping().recordJumpOutcome(JumpOutcome::failed(JumpFailure::paneNotFound("%3")), "s1", false);
    EXPECT_EQ(state.jumpFailures().at("s1"), JumpFailure::paneNotFound("%3"));
    EXPECT_EQ(fixture.drainTold(), std::vector<AppStateField>{AppStateField::jumpFailures});
    state.bookkeeping().recordJumpOutcome(JumpOutcome::notApplicable(), "s1", true);
    EXPECT_TRUE(state.jumpFailures().empty());
    EXPECT_EQ(fixture.logLines,
              (std::vector<std::string>{
                  "Jump: jump outcome session=s1 outcome=failed(paneNotFound(paneID: %3)) retry=false",
                  "Jump: jump outcome session=s1 outcome=notApplicable retry=true"}));

    for (int i = 0; i < 60; ++i)
        state.bookkeeping().recordJumpOutcome(JumpOutcome::succeeded("tmux"), "card " + std::to_string(i),
                                              false);
    ASSERT_EQ(state.bookkeeping().recentJumpOutcomes().size(), PanelBookkeeping::recentJumpOutcomesLimit);
    EXPECT_EQ(state.bookkeeping().recentJumpOutcomes().front().sessionId, "card 10");
    EXPECT_EQ(state.bookkeeping().recentJumpOutcomes().back().sessionId, "card 59");
}

TEST(AppStateJumps, ADismissStaysUntilTheNextJumpAndAlwaysTells) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const std::uint64_t first = state.bookkeeping().beginJump();
    state.bookkeeping().recordJumpOutcome(JumpOutcome::failed(JumpFailure::noForegroundClient()), "s1",
                                          false);
    fixture.drainTold();
    state.bookkeeping().dismissJumpFailure("s1");
    state.bookkeeping().dismissJumpFailure("s2"); // no failure there: still told
    EXPECT_TRUE(state.jumpFailures().empty());
    EXPECT_EQ(state.bookkeeping().dismissedJumpFailureSessionIDs(), (std::set<std::string>{"s1", "s2"}));
    EXPECT_EQ(fixture.drainTold(), std::vector<AppStateField>{AppStateField::jumpFailures});
    EXPECT_EQ(state.bookkeeping().beginJump(), first + 1);
    EXPECT_EQ(state.bookkeeping().jumpGeneration(), first + 1);
    EXPECT_TRUE(state.bookkeeping().dismissedJumpFailureSessionIDs().empty());
}

} // namespace
} // namespace vidav::testing
