// The morphing text's swap, on a hand-run queue.
#include "Vidav/Panel/MorphTextState.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class MorphTextStateTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    bool reduceMotion = false;
    MorphTextState text{queue, "Idle", [this] { return reduceMotion; }};
    std::vector<std::string> shown{"Idle"};
    int blurIns = 0;

    void SetUp() override {
        text.setChanged([this](std::optional<AnimationCurve>) {
            if (shown.back() != text.displayed())
                shown.push_back(text.displayed());
            if (text.blur() == 0 && !reduceMotion)
                ++blurIns;
        });
    }
};

TEST_F(MorphTextStateTests, BlursOutSwapsAndBlursBackIn) {
    text.textChanged("Working");
    EXPECT_EQ(text.blur(), 1);
    EXPECT_EQ(text.displayed(), "Idle");
    queue.advance(59ms);
    EXPECT_EQ(text.displayed(), "Idle");
    queue.advance(1ms);
    EXPECT_EQ(text.displayed(), "Working");
    EXPECT_EQ(text.blur(), 0);
}

TEST_F(MorphTextStateTests, ThreeQuickChangesSwapOnceToTheLast) {
    text.textChanged("A");
    queue.advance(20ms);
    text.textChanged("B");
    queue.advance(20ms);
    text.textChanged("C");
    queue.advance(1s);
    EXPECT_EQ(shown, (std::vector<std::string>{"Idle", "C"}));
    EXPECT_EQ(blurIns, 1);
    EXPECT_EQ(text.generation(), 3);
}

TEST_F(MorphTextStateTests, TheShownTextAgainIsNoChange) {
    text.textChanged("Idle");
    EXPECT_EQ(text.generation(), 0);
    EXPECT_EQ(text.blur(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(MorphTextStateTests, ChangingBackBeforeTheSwapKeepsTheShownText) {
    text.textChanged("Working");
    queue.advance(30ms);
    text.textChanged("Idle");
    queue.advance(1s);
    EXPECT_EQ(text.displayed(), "Idle");
    EXPECT_EQ(text.blur(), 0);
}

TEST_F(MorphTextStateTests, ReduceMotionSwapsAtOnceWithoutBlur) {
    reduceMotion = true;
    text.textChanged("Working");
    EXPECT_EQ(text.displayed(), "Working");
    EXPECT_EQ(text.blur(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(MorphTextStateTests, ReduceMotionDuringASwapWins) {
    text.textChanged("A");
    reduceMotion = true;
    text.textChanged("B");
    queue.advance(1s);
    EXPECT_EQ(text.displayed(), "B");
    EXPECT_EQ(text.blur(), 0);
}

TEST_F(MorphTextStateTests, NoSwapOutlivesTheText) {
    auto owned = std::make_unique<MorphTextState>(queue, "x", [] { return false; });
    owned->textChanged("y");
    owned.reset();
    queue.advance(1s);
}

} // namespace
} // namespace vidav
