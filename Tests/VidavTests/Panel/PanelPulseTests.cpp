// The working session's pulses: their curves, and a clock that draws them a few frames a second and keeps
// no timer while nothing pulses.
#include "Vidav/Panel/PanelPulse.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

TEST(PanelPulseCurves, EachPulseSwingsBetweenItsEndsAndComesBack) {
    struct Case {
        double (*opacity)(double);
        double bright;
        double dim;
        double halfPeriod;
    };
    for (const Case& pulse :
         {Case{PanelPulse::caretOpacity, 0.95, 0.08, 0.5}, Case{PanelPulse::typingOpacity, 1.0, 0.55, 0.7}}) {
        EXPECT_DOUBLE_EQ(pulse.opacity(0), pulse.bright);
        EXPECT_DOUBLE_EQ(pulse.opacity(pulse.halfPeriod), pulse.dim);
        EXPECT_NEAR(pulse.opacity(2 * pulse.halfPeriod), pulse.bright, 1e-9);
        // Eased: half way down at a quarter of the cycle, and symmetric about the dim end.
        EXPECT_NEAR(pulse.opacity(pulse.halfPeriod / 2), (pulse.bright + pulse.dim) / 2, 1e-9);
        EXPECT_NEAR(pulse.opacity(pulse.halfPeriod * 0.8), pulse.opacity(pulse.halfPeriod * 1.2), 1e-9);
        // Far from the reference date (seconds since 2001 run to the hundreds of millions) it still swings.
        const double late = 2 * pulse.halfPeriod * 500'000'000.0;
        EXPECT_NEAR(pulse.opacity(late + pulse.halfPeriod), pulse.dim, 1e-6);
        for (double t = 0; t < 3; t += 0.01) {
            EXPECT_LE(pulse.opacity(t), pulse.bright + 1e-12);
            EXPECT_GE(pulse.opacity(t), pulse.dim - 1e-12);
        }
    }
}

class PanelPulseClockTests : public ::testing::Test {
protected:
    ManualMainQueue queue{decorationReferenceDate + 600s};
    PanelPulseClock pulse{queue, VidavClock{[this] { return queue.now(); }}};
};

TEST_F(PanelPulseClockTests, DrawsAFewFramesASecondOnlyWhilePulsing) {
    int frames = 0;
    pulse.setChanged([&] { ++frames; });
    pulse.update(false);
    queue.advance(2s);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(queue.pendingCount(), 0u) << "at rest no timer wakes the application";

    pulse.update(true);
    frames = 0;
    std::set<double> caretLevels;
    for (int step = 0; step < 100; ++step) {
        queue.advance(10ms);
        caretLevels.insert(pulse.caretOpacity());
    }
    // A blink needs a few frames a second, never the display's sixty.
    EXPECT_LE(frames, 8);
    EXPECT_GE(frames, 7);
    EXPECT_GE(caretLevels.size(), 4u) << "the caret fades through levels, it does not stand still";
    EXPECT_LT(*caretLevels.begin(), 0.2);
    EXPECT_GT(*caretLevels.rbegin(), 0.9);

    pulse.update(false);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(pulse.caretOpacity(), PanelPulse::caretBright);
    EXPECT_EQ(pulse.typingOpacity(), PanelPulse::typingBright);
}

TEST_F(PanelPulseClockTests, BothPulsesChangeOnTheSameFrames) {
    std::vector<std::pair<double, double>> frames;
    pulse.setChanged([&] { frames.emplace_back(pulse.caretOpacity(), pulse.typingOpacity()); });
    pulse.update(true);
    frames.clear();
    queue.advance(3s);
    // One redraw serves both: a frame moves the caret and the label together, not on two clocks.
    EXPECT_LE(frames.size(), 24u);
    std::size_t labelMoved = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        labelMoved += frames[i].second != frames[i - 1].second ? 1 : 0;
    EXPECT_GE(labelMoved, frames.size() - 2);
}

} // namespace
} // namespace vidav
