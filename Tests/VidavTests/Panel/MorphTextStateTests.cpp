// The morphing text's swap, on a hand-run queue whose time is the state's clock.
#include "Vidav/Panel/MorphTextState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class MorphTextStateTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    bool reduceMotion = false;
    MorphTextState text{queue, VidavClock{[this] { return queue.now(); }}, "Idle",
                        [this] { return reduceMotion; }};
    /// Every string drawn, in order, and how often the blur set out for 1 (out) and for 0 (back in).
    std::vector<std::string> shown{"Idle"};
    int blurOuts = 0;
    int blurIns = 0;
    double lastTarget = 0;

    void SetUp() override {
        text.setChanged([this](std::optional<AnimationCurve>) {
            if (shown.back() != text.displayed())
                shown.push_back(text.displayed());
            if (text.blur() != lastTarget) {
                ++(text.blur() == 1 ? blurOuts : blurIns);
                lastTarget = text.blur();
            }
        });
    }
    double drawnBlur() const { return text.blurAt(queue.now()); }
};

TEST_F(MorphTextStateTests, BlursOutSwapsAfterTheDelayAndBlursBackIn) {
    text.textChanged("Working");
    EXPECT_EQ(text.blur(), 1);
    EXPECT_EQ(drawnBlur(), 0) << "the blur moves from where it is drawn";
    EXPECT_EQ(text.displayed(), "Idle");
    queue.advance(59ms);
    EXPECT_EQ(text.displayed(), "Idle");
    // Easing out over 0.1 s, most of the way out by the swap.
    EXPECT_GT(drawnBlur(), 0.7);
    EXPECT_LT(drawnBlur(), 1);
    queue.advance(1ms);
    EXPECT_EQ(text.displayed(), "Working");
    EXPECT_EQ(text.blur(), 0);
    const double atSwap = drawnBlur();
    EXPECT_GT(atSwap, 0.7) << "the new string comes in from the blur the old one reached";
    queue.advance(75ms);
    EXPECT_LT(drawnBlur(), atSwap);
    EXPECT_GT(drawnBlur(), 0);
    queue.advance(75ms);
    EXPECT_EQ(drawnBlur(), 0) << "sharp 0.15 s after the swap";
    EXPECT_EQ(text.generation(), 1);
}

TEST_F(MorphTextStateTests, ThreeChangesWithinTheDelaySwapOnceToTheLastWithOneBlurIn) {
    text.textChanged("A");
    queue.advance(20ms);
    text.textChanged("B");
    queue.advance(20ms);
    text.textChanged("C");
    queue.advance(59ms);
    EXPECT_EQ(text.displayed(), "Idle") << "each change puts the swap off by the delay";
    queue.advance(1s);
    EXPECT_EQ(shown, (std::vector<std::string>{"Idle", "C"}));
    EXPECT_EQ(blurOuts, 1);
    EXPECT_EQ(blurIns, 1);
    EXPECT_EQ(text.generation(), 3);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(MorphTextStateTests, TheShownStringAgainIsNoChange) {
    text.textChanged("Idle");
    EXPECT_EQ(text.generation(), 0);
    EXPECT_EQ(text.blur(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(blurOuts, 0);
}

TEST_F(MorphTextStateTests, ChangingBackBeforeTheSwapKeepsTheShownStringAndSharpensIt) {
    text.textChanged("Working");
    queue.advance(30ms);
    text.textChanged("Idle");
    queue.advance(1s);
    EXPECT_EQ(shown, (std::vector<std::string>{"Idle"})) << "the string left behind never swaps in";
    EXPECT_EQ(drawnBlur(), 0);
}

TEST_F(MorphTextStateTests, AChangeWhileTheNewStringSharpensBlursItOutAgain) {
    text.textChanged("A");
    queue.advance(100ms);
    ASSERT_EQ(text.displayed(), "A");
    const double sharpening = drawnBlur();
    ASSERT_GT(sharpening, 0);
    text.textChanged("B");
    EXPECT_EQ(text.blur(), 1);
    EXPECT_DOUBLE_EQ(drawnBlur(), sharpening) << "no jump: out again from where it was";
    queue.advance(1s);
    EXPECT_EQ(shown, (std::vector<std::string>{"Idle", "A", "B"}));
    EXPECT_EQ(blurIns, 2);
}

TEST_F(MorphTextStateTests, UnderReduceMotionTheStringSwapsAtOnceWithoutBlur) {
    reduceMotion = true;
    text.textChanged("Working");
    EXPECT_EQ(text.displayed(), "Working");
    EXPECT_EQ(text.blur(), 0);
    EXPECT_EQ(drawnBlur(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(blurOuts, 0);
}

TEST_F(MorphTextStateTests, ReduceMotionTurnedOnDuringAMorphWins) {
    text.textChanged("A");
    queue.advance(30ms);
    reduceMotion = true;
    text.textChanged("B");
    EXPECT_EQ(text.displayed(), "B");
    EXPECT_EQ(drawnBlur(), 0);
    queue.advance(1s);
    EXPECT_EQ(shown, (std::vector<std::string>{"Idle", "B"})) << "the older swap does not run";
}

TEST_F(MorphTextStateTests, NoSwapOutlivesTheText) {
    auto owned = std::make_unique<MorphTextState>(queue, VidavClock{[this] { return queue.now(); }}, "x",
                                                  [] { return false; });
    owned->textChanged("y");
    owned.reset();
    queue.advance(1s);
}

} // namespace
} // namespace vidav
