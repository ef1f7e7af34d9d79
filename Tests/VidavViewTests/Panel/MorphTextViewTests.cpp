// The morphing text in a real window: the old string blurs out, the new one swaps in and sharpens.
#include "ViewTestHost.h"

#include "Vidav/Qt/Panel/QmlMorphText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

/// The brightest red channel in the image: the white text's sharpest pixel.
int brightest(const QImage& image) {
    int highest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            highest = std::max(highest, image.pixelColor(x, y).red());
    return highest;
}

bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(MorphTextView, BlursTheOldStringOutThenSwapsAndSharpensTheNewOne) {
    // The swap waits on a queue the test runs; the blur itself animates on the window's own clock.
    ManualMainQueue queue;
    QmlMorphText state(queue);
    ViewTestHost host;
    host.show(R"(
import QtQuick
import Vidav
Item {
    id: root
    required property MorphTextState morphState
    property string shownText: "Idle <b>now</b>"
    width: 320; height: 64
    MorphText {
        objectName: "morph"
        x: 20; y: 14
        morph: root.morphState
        text: root.shownText
        font: VidavTheme.fontOfSize(24, Font.Medium)
        color: "white"
    }
}
)",
              {{"morphState", QVariant::fromValue(&state)}}, {320, 64});
    ASSERT_NE(host.window(), nullptr);
    auto* morph = host.root()->findChild<QQuickItem*>("morph");
    auto* label = host.root()->findChild<QQuickItem*>("morphLabel");
    auto* blur = host.root()->findChild<QQuickItem*>("morphBlur");
    ASSERT_TRUE(morph && label && blur);
    // Markup in a session's text is drawn as it stands.
    EXPECT_EQ(label->property("text").toString(), "Idle <b>now</b>");
    const QImage sharp = host.grab("MorphText-1-sharp");

    host.root()->setProperty("shownText", "Working on main");
    ASSERT_TRUE(waitFor([&] { return morph->property("shownBlur").toDouble() == 1; }));
    EXPECT_EQ(label->property("text").toString(), "Idle <b>now</b>") << "the swap waits for the queue";
    EXPECT_TRUE(blur->isVisible());
    EXPECT_DOUBLE_EQ(blur->property("radius").toDouble(), 4);
    EXPECT_DOUBLE_EQ(blur->opacity(), 0.85);
    const QImage blurred = host.grab("MorphText-2-blurredOut");
    EXPECT_LT(brightest(blurred), brightest(sharp) * 0.9) << "the old string is blurred and faded, not sharp";

    queue.advance(60ms);
    EXPECT_EQ(label->property("text").toString(), "Working on main");
    ASSERT_TRUE(waitFor([&] { return morph->property("shownBlur").toDouble() == 0; }));
    EXPECT_FALSE(blur->isVisible());
    const QImage swapped = host.grab("MorphText-3-swapped");
    EXPECT_GE(brightest(swapped), 250);
}

TEST(MorphTextView, UnderReduceMotionTheStringChangesAtOnce) {
    ManualMainQueue queue;
    QmlMorphText state(queue);
    ViewTestHost host;
    host.show(R"(
import QtQuick
import Vidav
Item {
    id: root
    required property MorphTextState morphState
    property string shownText: "Idle"
    width: 320; height: 64
    MorphText { objectName: "morph"; reduceMotion: true; morph: root.morphState; text: root.shownText }
}
)",
              {{"morphState", QVariant::fromValue(&state)}}, {320, 64});
    ASSERT_NE(host.window(), nullptr);
    auto* morph = host.root()->findChild<QQuickItem*>("morph");
    ASSERT_NE(morph, nullptr);
    host.root()->setProperty("shownText", "Done");
    EXPECT_EQ(state.displayed(), "Done");
    EXPECT_EQ(morph->property("shownBlur").toDouble(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

} // namespace
} // namespace vidav::testing
