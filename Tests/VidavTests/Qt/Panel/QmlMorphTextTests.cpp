// The morphing text's state as the MorphText view reads it: what to draw and how to move the blur there.
#include "Vidav/Qt/Panel/QmlMorphText.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

struct Told {
    QString displayed;
    double blur = 0;
    int duration = 0;
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& told, std::ostream* out) {
    *out << "{" << told.displayed.toStdString() << ", blur " << told.blur << ", " << told.duration << " ms}";
}

class QmlMorphTextTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    QmlMorphText text{queue, VidavClock{[this] { return queue.now(); }}};
    std::vector<Told> told;

    void SetUp() override {
        QObject::connect(&text, &QmlMorphText::morphed, [this] {
            told.push_back({text.displayed(), text.blur(), text.blurDuration()});
        });
    }
};

TEST_F(QmlMorphTextTests, TheFirstTextShowsAtOnceAndLaterOnesBlurOutSwapAndBlurIn) {
    text.setText("Idle");
    EXPECT_EQ(told, (std::vector<Told>{{"Idle", 0, 0}}));
    told.clear();

    text.setText("Working");
    text.setText("Working"); // the same input again is no change
    EXPECT_EQ(text.displayed(), "Idle");
    queue.advance(60ms);
    // Out over 0.1 s, the swap at once, back in over 0.15 s, both easing out.
    EXPECT_EQ(told, (std::vector<Told>{{"Idle", 1, 100}, {"Working", 1, 0}, {"Working", 0, 150}}));
    const QEasingCurve easing = text.blurEasing();
    EXPECT_NEAR(easing.valueForProgress(0.5), CubicBezierCurve::easeOut().value(0.5), 2e-3);
}

TEST_F(QmlMorphTextTests, UnderReduceMotionTheTextSwapsAtOnceUnblurred) {
    text.setText("Idle");
    told.clear();
    text.setReduceMotion(true);
    text.setText("Done");
    EXPECT_EQ(told, (std::vector<Told>{{"Done", 0, 0}}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(QmlMorphTextTests, ReturningToTheShownTextBeforeTheSwapKeepsIt) {
    text.setText("Idle");
    text.setText("Working");
    text.setText("Idle");
    queue.advance(1s);
    EXPECT_EQ(text.displayed(), "Idle");
    EXPECT_EQ(text.blur(), 0);
}

} // namespace
} // namespace vidav
