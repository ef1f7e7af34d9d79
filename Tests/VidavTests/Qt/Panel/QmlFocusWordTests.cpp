// The focus word's clock and gradients as the FocusWord view reads them.
#include "Vidav/Qt/Panel/QmlFocusWord.h"

#include "TestClock.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class QmlFocusWordTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    // 2001-01-01 00:00:00 UTC plus 1.5 s: a quarter of the way into a 6-s sweep.
    testing::TestClock clock{TimePoint{std::chrono::seconds{978'307'200}} + 1500ms};
    QmlFocusWord word{queue, clock.clock()};
};

TEST_F(QmlFocusWordTests, TicksOnlyWhileOnAndRunning) {
    EXPECT_FALSE(word.ticking());
    EXPECT_EQ(queue.pendingCount(), 0u);

    word.setOn(true);
    EXPECT_TRUE(word.ticking());
    EXPECT_NEAR(word.phase(), 0.25, 1e-9);

    word.setReduceMotion(true);
    EXPECT_FALSE(word.ticking());
    EXPECT_EQ(word.phase(), 0);
    word.setReduceMotion(false);
    word.setOn(false);
    EXPECT_FALSE(word.ticking());
    queue.advance(1s);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(QmlFocusWordTests, AFrozenPhasePausesTheShimmerThereAndDrawsItsFraction) {
    word.setOn(true);
    word.setFrozenPhase(1.25);
    EXPECT_FALSE(word.ticking());
    EXPECT_EQ(word.frozenPhase(), QVariant(1.25));
    // 1.25 draws as 0.25: the spectrum from (f − 1) to (f + 1), the band centred on f × 1.36 − 0.18.
    EXPECT_DOUBLE_EQ(word.spectrumStart().x(), -0.75);
    EXPECT_DOUBLE_EQ(word.spectrumEnd().x(), 1.25);
    EXPECT_DOUBLE_EQ((word.bandStart().x() + word.bandEnd().x()) / 2, 0.25 * 1.36 - 0.18);
    EXPECT_DOUBLE_EQ(word.bandEnd().x() - word.bandStart().x(), 0.36);

    // Undefined, null or text is no phase: the shimmer runs again.
    for (const QVariant& none : {QVariant(), QVariant::fromValue(nullptr), QVariant("soon")}) {
        word.setFrozenPhase(1.25);
        word.setFrozenPhase(none);
        EXPECT_TRUE(word.ticking()) << none.typeName();
        EXPECT_FALSE(word.frozenPhase().isValid());
    }
}

TEST_F(QmlFocusWordTests, TheSpectrumWrapsWithoutASeamAndTheBandIsWhite) {
    const QVariantList spectrum = word.spectrumColors();
    ASSERT_EQ(spectrum.size(), 9);
    const QColor working = QColor::fromRgbF(static_cast<float>(VidavTheme::working.red),
                                            static_cast<float>(VidavTheme::working.green),
                                            static_cast<float>(VidavTheme::working.blue));
    EXPECT_EQ(spectrum.front().value<QColor>(), working);
    EXPECT_EQ(spectrum[4].value<QColor>(), working);
    EXPECT_EQ(spectrum.back().value<QColor>(), working);
    const QVariantList band = word.bandColors();
    ASSERT_EQ(band.size(), 3);
    EXPECT_EQ(band[0].value<QColor>().alpha(), 0);
    EXPECT_NEAR(band[1].value<QColor>().alphaF(), 0.33, 0.01);
    EXPECT_EQ(band[1].value<QColor>().rgb(), QColor(Qt::white).rgb());
}

TEST(QmlFocusWord, OnTheEventLoopItMovesByTheSystemClock) {
    QmlFocusWord word;
    int changes = 0;
    QObject::connect(&word, &QmlFocusWord::phaseChanged, [&] { ++changes; });
    word.setOn(true);
    changes = 0;
    QDeadlineTimer deadline(5000);
    while (changes < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(changes, 3);
    word.setOn(false);
}

} // namespace
} // namespace vidav
