// The panel's text effects in a real window, on the scene graph the application picks: the morphing text
// blurs its old string out, swaps once and sharpens the new one; a surface blur-fades in blurred, not only
// faded. The blur is drawn on the CPU, so the software scene graph shows it too.
#include "ViewTestHost.h"

#include "Vidav/Qt/Panel/BlurredSnapshot.h"
#include "Vidav/Qt/Panel/QmlMorphText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

/// The part of `shot` under `area` (scene coordinates).
QImage crop(const QImage& shot, const QRectF& area) {
    const qreal scale = shot.devicePixelRatio();
    return shot.copy(QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect())
        .convertToFormat(QImage::Format_RGB32);
}

int level(QRgb pixel) {
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

/// The brightest channel in the image: the white text's sharpest pixel.
int brightest(const QImage& image) {
    int highest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            highest = std::max(highest, level(image.pixel(x, y)));
    return highest;
}

/// How many pixels of two images of one size differ by more than a rounding step.
int differing(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            count += std::abs(level(a.pixel(x, y)) - level(b.pixel(x, y))) > 24 ? 1 : 0;
    return count;
}

/// How many pixels `shot` inks where `sharp` is dark: ink the blur spread past the letters. A fade alone
/// spreads none.
int spreadInk(const QImage& shot, const QImage& sharp) {
    int count = 0;
    for (int y = 0; y < std::min(shot.height(), sharp.height()); ++y)
        for (int x = 0; x < std::min(shot.width(), sharp.width()); ++x)
            count += level(shot.pixel(x, y)) >= 16 && level(sharp.pixel(x, y)) < 4 ? 1 : 0;
    return count;
}

QRectF frame(QQuickItem* item, qreal margin = 0) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
        .adjusted(-margin, -margin, margin, margin);
}

/// Each test runs on Qt Quick's software scene graph, the one the application picks where only a software
/// rasteriser draws (as on Xvfb), and on OpenGL.
enum class SceneGraph { software, openGL };

std::string sceneGraphName(const ::testing::TestParamInfo<SceneGraph>& info) {
    return info.param == SceneGraph::software ? "Software" : "OpenGL";
}

class OnSceneGraph : public ::testing::TestWithParam<SceneGraph> {
protected:
    QSGRendererInterface::GraphicsApi wanted() const {
        return GetParam() == SceneGraph::software ? QSGRendererInterface::Software
                                                  : QSGRendererInterface::OpenGL;
    }
    void SetUp() override { QQuickWindow::setGraphicsApi(wanted()); }
    /// A screenshot's name on this scene graph.
    std::string named(const char* name) const {
        return std::string(name) + (GetParam() == SceneGraph::software ? "-software" : "-opengl");
    }
    /// A process draws all its windows on the scene graph its first one used (each test runs in its own).
    bool drawsOnTheWantedSceneGraph(QQuickWindow* window) const {
        return window->rendererInterface()->graphicsApi() == wanted();
    }
};

class MorphTextView : public OnSceneGraph {
protected:
    ViewTestHost host;
    QmlMorphText state{host.app.queue, VidavClock{[this] { return host.app.queue.now(); }}};
    QQuickItem* morph = nullptr;
    QQuickItem* label = nullptr;
    QQuickItem* picture = nullptr;
    QQuickItem* reference = nullptr;

    // The view goes before the state it reads.
    void TearDown() override { host.close(); }

    /// A morphing text over the test's queue, and under it a plain one showing `referenceText` sharp.
    void show(const QString& first, const QString& referenceText, bool reduceMotion = false) {
        host.show(QString(R"(
import QtQuick
import Vidav
Item {
    id: root
    required property MorphTextState morphState
    property string shownText: "%1"
    width: 360; height: 110
    MorphText {
        objectName: "morph"
        x: 20; y: 12; width: 320
        morph: root.morphState
        reduceMotion: %3
        text: root.shownText
        font: Qt.font({ pixelSize: 24, weight: Font.Medium })
        color: "white"
        lineLimit: 1
    }
    MorphText {
        objectName: "reference"
        x: 20; y: 62; width: 320
        text: "%2"
        font: Qt.font({ pixelSize: 24, weight: Font.Medium })
        color: "white"
        lineLimit: 1
    }
}
)")
                      .arg(first, referenceText, reduceMotion ? "true" : "false"),
                  {{"morphState", QVariant::fromValue(&state)}}, {360, 110});
        ASSERT_NE(host.window(), nullptr);
        morph = host.root()->findChild<QQuickItem*>("morph");
        ASSERT_NE(morph, nullptr);
        label = morph->findChild<QQuickItem*>("morphLabel");
        picture = morph->findChild<QQuickItem*>("morphBlur");
        reference = host.root()->findChild<QQuickItem*>("reference");
        ASSERT_TRUE(label && picture && reference);
        ASSERT_TRUE(drawsOnTheWantedSceneGraph(host.window()))
            << "an earlier test in this process drew on another scene graph: run each test alone";
    }
    double shownBlur() const { return morph->property("shownBlur").toDouble(); }
    bool pictured() const { return picture->property("shown").toBool(); }
    QString drawnText() const { return label->property("text").toString(); }
    /// The morphing text's frame in `shot`, with room for its blur.
    QImage morphed(const QImage& shot) const { return crop(shot, frame(morph, 6)); }
    /// The reference's frame, as large.
    QImage referenced(const QImage& shot) const { return crop(shot, frame(reference, 6)); }
};

TEST_P(MorphTextView, AFrameCaughtMidMorphIsBlurredUnlikeTheSharpOldAndNewStrings) {
    show("Reading <b>main</b>.cpp", "Running the tests");
    // Markup in a session's text is drawn as it stands.
    EXPECT_EQ(drawnText(), "Reading <b>main</b>.cpp");
    const QImage oldSharp = morphed(host.grab(named("MorphText-1-sharpOld")));

    host.root()->setProperty("shownText", "Running the tests");
    // The blur out runs on the window's clock; the swap waits for the test's queue.
    ASSERT_TRUE(host.waitFor([&] { return shownBlur() == 1 && pictured(); }));
    EXPECT_EQ(drawnText(), "Reading <b>main</b>.cpp") << "the swap waits for its delay";
    EXPECT_DOUBLE_EQ(picture->property("radius").toDouble(), 4);
    const QImage outShot = host.grab(named("MorphText-2-oldBlurredOut"));
    const QImage out = morphed(outShot);

    host.app.queue.advance(60ms);
    EXPECT_EQ(drawnText(), "Running the tests");
    ASSERT_TRUE(host.waitFor([&] { return shownBlur() == 0 && !pictured(); }));
    const QImage newShot = host.grab(named("MorphText-3-newSharp"));
    const QImage newSharp = morphed(newShot);
    EXPECT_LE(differing(newSharp, referenced(newShot)), 2) << "at rest the new string is drawn sharp";

    // The blurred frame is neither string as it is drawn sharp, nor blank: its ink is spread and dimmed.
    EXPECT_GT(differing(out, oldSharp), 200);
    EXPECT_GT(differing(out, newSharp), 200);
    EXPECT_GT(spreadInk(out, oldSharp), 100) << "blurred, not only faded";
    EXPECT_LT(brightest(out), brightest(oldSharp) * 0.8);
    EXPECT_GT(brightest(out), 40) << "the blurred picture is drawn";
}

TEST_P(MorphTextView, ThreeChangesWithinTheDelayEndWithTheLastStringSwappedOnceWithOneBlurIn) {
    show("Idle", "Editing view.qml");
    std::vector<QString> drawn{"Idle"};
    int blurIns = 0;
    double lastBlur = 0;
    QObject::connect(&state, &QmlMorphText::morphed, [&] {
        if (drawn.back() != state.displayed())
            drawn.push_back(state.displayed());
        if (state.blur() != lastBlur) {
            blurIns += state.blur() == 0 ? 1 : 0;
            lastBlur = state.blur();
        }
    });

    const auto change = [&](const char* text) {
        host.root()->setProperty("shownText", text);
        ASSERT_TRUE(frameDrawnFromNow(host.window()));
        host.app.queue.advance(20ms);
    };
    change("Reading main.cpp");
    change("Reading app.qml");
    change("Editing view.qml");
    EXPECT_EQ(drawnText(), "Idle") << "no swap within the delay of the last change";
    host.app.queue.advance(40ms);
    ASSERT_TRUE(host.waitFor([&] { return shownBlur() == 0 && !pictured(); }));

    EXPECT_EQ(drawn, (std::vector<QString>{"Idle", "Editing view.qml"}))
        << "swapped once, to the last string";
    EXPECT_EQ(blurIns, 1);
    const QImage shot = host.grab(named("MorphText-4-afterThreeChanges"));
    EXPECT_LE(differing(morphed(shot), referenced(shot)), 2);
}

TEST_P(MorphTextView, UnderReduceMotionTheStringChangesAtOnceUnblurred) {
    show("Idle", "Done");
    morph->setProperty("reduceMotion", true);
    host.root()->setProperty("shownText", "Done");
    EXPECT_EQ(drawnText(), "Done");
    EXPECT_EQ(shownBlur(), 0);
    EXPECT_EQ(host.app.queue.pendingCount(), 0u);
    const QImage shot = host.grab(named("MorphText-5-reduceMotion"));
    EXPECT_FALSE(pictured());
    EXPECT_LE(differing(morphed(shot), referenced(shot)), 2) << "drawn sharp at once";
}

/// The rightmost column of `image` with ink on it; -1 when there is none.
int rightmostInk(const QImage& image) {
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (level(image.pixel(x, y)) >= 16)
                return x;
    return -1;
}

// A text as wide as its string, as the compact wing's description is: the blurred new string is drawn over
// the new string's width, neither cut to the old one's nor stretched from it.
TEST_P(MorphTextView, TheBlurredNewStringIsAsWideAsTheNewString) {
    host.show(R"(
import QtQuick
import Vidav
Item {
    id: root
    required property MorphTextState morphState
    property string shownText: "Idle"
    width: 460; height: 60
    MorphText {
        objectName: "morph"
        x: 20; y: 12
        width: Math.min(implicitWidth, 420)
        morph: root.morphState
        text: root.shownText
        font: Qt.font({ pixelSize: 24, weight: Font.Medium })
        color: "white"
        lineLimit: 1
    }
}
)",
              {{"morphState", QVariant::fromValue(&state)}}, {460, 60});
    ASSERT_NE(host.window(), nullptr);
    ASSERT_TRUE(drawsOnTheWantedSceneGraph(host.window()));
    morph = host.root()->findChild<QQuickItem*>("morph");
    ASSERT_NE(morph, nullptr);
    label = morph->findChild<QQuickItem*>("morphLabel");
    picture = morph->findChild<QQuickItem*>("morphBlur");
    auto* blurIn = morph->findChild<QObject*>("morphBlurMotion");
    ASSERT_TRUE(label && picture && blurIn);
    const qreal oldWidth = morph->width();

    host.root()->setProperty("shownText", "Running the unit tests");
    ASSERT_TRUE(host.waitFor([&] { return shownBlur() == 1 && pictured(); }));
    host.app.queue.advance(60ms);
    ASSERT_EQ(drawnText(), "Running the unit tests");
    // Held blurred at the start of its way in, until the new string's picture is drawn.
    QMetaObject::invokeMethod(blurIn, "pause");
    const qreal newWidth = morph->width();
    ASSERT_GT(newWidth, oldWidth + 100);
    const QRectF whole(0, 0, 460, 60);
    int inkEnd = -1;
    // The window draws while the picture is taken.
    host.waitFor([&] {
        host.window()->update();
        inkEnd = rightmostInk(crop(host.window()->grabWindow(), whole));
        return inkEnd >= 20 + newWidth - 6 && inkEnd <= 20 + newWidth + 14;
    });
    const QImage shot = host.grab(named("MorphText-6-newStringBlurredAtItsWidth"));
    inkEnd = rightmostInk(crop(shot, whole));
    EXPECT_TRUE(pictured());
    // The blur with radius 4 spreads its ink a dozen points past the string's end, no more.
    EXPECT_GE(inkEnd, 20 + newWidth - 6) << "cut short of the new string";
    EXPECT_LE(inkEnd, 20 + newWidth + 14) << "stretched past the new string";
    QMetaObject::invokeMethod(blurIn, "resume");
    ASSERT_TRUE(host.waitFor([&] { return shownBlur() == 0 && !pictured(); }));
}

using BlurFadeView = OnSceneGraph;

TEST_P(BlurFadeView, ASurfaceCaughtMidFadeIsBlurredAndUnderReduceMotionOnlyFaded) {
    ViewTestHost host;
    host.show(R"(
import QtQuick
import Vidav
Item {
    width: 360; height: 170
    BlurFade {
        objectName: "fade"
        x: 20; y: 14; width: 320; height: 50
        motion: ""
        Text { text: "Allow Bash"; font.pixelSize: 30; font.weight: Font.Bold; color: "white" }
    }
    BlurFade {
        objectName: "still"
        x: 20; y: 100; width: 320; height: 50
        motion: ""
        reduceMotion: true
        Text { text: "Allow Bash"; font.pixelSize: 30; font.weight: Font.Bold; color: "white" }
    }
}
)",
              {}, {360, 170});
    ASSERT_NE(host.window(), nullptr);
    auto* fade = host.root()->findChild<QQuickItem*>("fade");
    auto* still = host.root()->findChild<QQuickItem*>("still");
    ASSERT_TRUE(fade && still);
    ASSERT_TRUE(drawsOnTheWantedSceneGraph(host.window()))
        << "an earlier test in this process drew on another scene graph: run each test alone";
    auto* fadePicture = fade->findChild<QQuickItem*>("blurFadePicture");
    auto* stillPicture = still->findChild<QQuickItem*>("blurFadePicture");
    ASSERT_TRUE(fadePicture && stillPicture);
    const QImage sharpShot = host.grab(named("BlurFade-1-atRest"));
    const QImage sharp = crop(sharpShot, frame(fade, 8));
    const QImage stillSharp = crop(sharpShot, frame(still, 8));
    EXPECT_FALSE(fadePicture->property("shown").toBool()) << "no picture at rest";

    // Halfway in: half transparent, and blurred with radius 2.5 unless motion is reduced.
    fade->setProperty("progress", 0.5);
    still->setProperty("progress", 0.5);
    ASSERT_TRUE(host.waitFor([&] { return fadePicture->property("shown").toBool(); }));
    const QImage midShot = host.grab(named("BlurFade-2-midFade"));
    const QImage mid = crop(midShot, frame(fade, 8));
    const QImage stillMid = crop(midShot, frame(still, 8));
    EXPECT_FALSE(stillPicture->property("shown").toBool());
    EXPECT_GT(spreadInk(mid, sharp), 100) << "blurred, not only faded";
    EXPECT_LT(brightest(mid), brightest(sharp) * 0.45);
    EXPECT_GT(brightest(mid), 30) << "the blurred picture is drawn";
    EXPECT_EQ(spreadInk(stillMid, stillSharp), 0) << "under reduce motion only faded";
    EXPECT_NEAR(brightest(stillMid), brightest(stillSharp) * 0.5, 20);

    // The appearance runs to its end and lets the picture go.
    QMetaObject::invokeMethod(fade, "appear");
    ASSERT_TRUE(host.waitFor([&] {
        return fade->property("progress").toDouble() == 1 && !fadePicture->property("shown").toBool();
    }));
    const QImage endShot = host.grab(named("BlurFade-3-in"));
    EXPECT_LE(differing(crop(endShot, frame(fade, 8)), sharp), 2);
}

/// The first column of `image`, from the left, whose `channel` of the pixel reaches half the highest in the
/// image (or from the right with `fromRight`): a blurred edge's middle, where the sharp edge stood. -1 when
/// nothing is inked.
int halfwayEdge(const QImage& image, int (*channel)(QRgb), bool fromRight) {
    std::vector<int> columns(static_cast<std::size_t>(image.width()), 0);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            columns[static_cast<std::size_t>(x)] =
                std::max(columns[static_cast<std::size_t>(x)], channel(image.pixel(x, y)));
    const int highest = *std::max_element(columns.begin(), columns.end());
    if (highest < 24)
        return -1;
    for (int step = 0; step < image.width(); ++step) {
        const int x = fromRight ? image.width() - 1 - step : step;
        if (columns[static_cast<std::size_t>(x)] * 2 >= highest)
            return x;
    }
    return -1;
}

/// How much redder than green a pixel is: the red block's, not the white text's.
int redness(QRgb pixel) {
    return std::max(0, qRed(pixel) - qGreen(pixel));
}

/// The green channel: the white text's, not the red block's.
int greenness(QRgb pixel) {
    return qGreen(pixel);
}

// While a surface is blurred, what changes its size or its words is blurred as it is in the very frame that
// first draws it: each frame from the change on is the new surface blurred over its own rectangle, never the
// old picture stretched over the new size or cut to the old one.
TEST_P(BlurFadeView, EachFrameAfterARenameOrAResizeMidFadeBlursTheSurfaceAsThatFrameHasIt) {
    struct Change {
        const char* name;
        const char* property;
        QVariant value;
    };
    for (const Change& change :
         {Change{"renamed", "name", QString("web-shop-11 checkout")}, Change{"widened", "least", 400.0}}) {
        SCOPED_TRACE(change.name);
        ViewTestHost host;
        host.show(R"(
import QtQuick
import Vidav
Item {
    id: root
    width: 460; height: 90
    property string name: "web"
    property real least: 0
    BlurFade {
        objectName: "fade"
        x: 20; y: 20; height: 50
        width: Math.max(root.least, label.implicitWidth + 50)
        motion: ""
        progress: 0.5
        Text {
            id: label
            objectName: "label"
            y: 8
            text: root.name
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "white"
        }
        Rectangle { x: parent.width - 30; y: 10; width: 30; height: 30; color: "red" }
    }
}
)",
                  {}, {460, 90});
        ASSERT_NE(host.window(), nullptr);
        ASSERT_TRUE(drawsOnTheWantedSceneGraph(host.window()))
            << "an earlier test in this process drew on another scene graph: run each test alone";
        auto* fade = host.root()->findChild<QQuickItem*>("fade");
        auto* label = host.root()->findChild<QQuickItem*>("label");
        ASSERT_TRUE(fade && label);
        auto* picture = fade->findChild<QQuickItem*>("blurFadePicture");
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(host.waitFor([&] { return picture->property("shown").toBool(); }));

        // Where the surface's edges are in a frame: its text's end and its red block's left edge (the block
        // stands at its right end), and where the frame draws them, blurred.
        const auto check = [&](const QImage& shot, const std::string& frameName) {
            SCOPED_TRACE(frameName);
            const QImage band = crop(shot, QRectF(0, 20, 460, 50));
            const qreal textEnd = 20 + label->implicitWidth();
            const qreal blockStart = 20 + fade->width() - 30;
            EXPECT_NEAR(halfwayEdge(band, &redness, false), blockStart, 4)
                << "the blurred block is not where the surface has it";
            const int inkEnd = halfwayEdge(band, &greenness, true);
            EXPECT_GE(inkEnd, textEnd - 8) << "the blurred text is cut short of the text";
            EXPECT_LE(inkEnd, textEnd + 4) << "the blurred text is stretched past the text";
        };
        check(host.grab(named((std::string("BlurFade-4-") + change.name + "-before").c_str())), "before");
        const qreal widthBefore = fade->width();

        host.root()->setProperty(change.property, change.value);
        ASSERT_GT(fade->width(), widthBefore + 100);
        // Every frame from the change on, the first one too; the window's events run between them, as a
        // picture taken meanwhile would arrive.
        for (int index = 1; index <= 3; ++index) {
            const std::string frameName =
                std::string("BlurFade-4-") + change.name + "-frame" + std::to_string(index);
            check(host.grab(named(frameName.c_str())), frameName);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(picture->property("shown").toBool());
    }
}

// A surface goes as it came: pictured as the window drew it just before it went, then blurred and fading
// (under reduce motion only fading) while what took its place is already drawn, and at the end gone.
TEST_P(BlurFadeView, ALeavingSurfaceIsItsLastPictureBlurredAndFadingThenGone) {
    ViewTestHost host;
    host.show(R"(
import QtQuick
import Vidav
Item {
    width: 360; height: 170
    Item {
        objectName: "area"
        x: 20; y: 14; width: 320; height: 50
        Text { objectName: "word"; text: "Allow Bash"; font.pixelSize: 30; font.weight: Font.Bold; color: "white" }
        LeavingSurface { objectName: "leaving"; motion: "" }
    }
    Item {
        objectName: "stillArea"
        x: 20; y: 100; width: 320; height: 50
        Text { objectName: "stillWord"; text: "Allow Bash"; font.pixelSize: 30; font.weight: Font.Bold; color: "white" }
        LeavingSurface { objectName: "still"; motion: ""; reduceMotion: true }
    }
}
)",
              {}, {360, 170});
    ASSERT_NE(host.window(), nullptr);
    ASSERT_TRUE(drawsOnTheWantedSceneGraph(host.window()))
        << "an earlier test in this process drew on another scene graph: run each test alone";
    auto* area = host.root()->findChild<QQuickItem*>("area");
    auto* stillArea = host.root()->findChild<QQuickItem*>("stillArea");
    auto* leaving = host.root()->findChild<QQuickItem*>("leaving");
    auto* still = host.root()->findChild<QQuickItem*>("still");
    ASSERT_TRUE(area && stillArea && leaving && still);
    auto* motion = leaving->findChild<QObject*>("leavingMotion");
    auto* stillMotion = still->findChild<QObject*>("leavingMotion");
    ASSERT_TRUE(motion && stillMotion);
    ASSERT_TRUE(frameDrawnFromNow(host.window()));
    const QImage sharpShot = host.grab(named("LeavingSurface-1-before"));
    const QImage sharp = crop(sharpShot, frame(area, 8));
    const QImage stillSharp = crop(sharpShot, frame(stillArea, 8));

    // The surface goes, and the words with it in the same turn: the picture is of them as they were drawn.
    for (auto [surface, place, word] :
         {std::tuple{leaving, area, "word"}, std::tuple{still, stillArea, "stillWord"}}) {
        QVariant left;
        ASSERT_TRUE(QMetaObject::invokeMethod(surface, "leave", Q_RETURN_ARG(QVariant, left),
                                              Q_ARG(QVariant, QVariant::fromValue(place)),
                                              Q_ARG(QVariant, QString()), Q_ARG(QVariant, 1.0)));
        EXPECT_TRUE(left.toBool());
        host.root()->findChild<QQuickItem*>(word)->setVisible(false);
    }
    QMetaObject::invokeMethod(motion, "pause");
    QMetaObject::invokeMethod(stillMotion, "pause");
    ASSERT_TRUE(frameDrawnFromNow(host.window()));
    const QImage heldShot = host.grab(named("LeavingSurface-2-justGone"));
    EXPECT_LE(differing(crop(heldShot, frame(area, 8)), sharp), 2)
        << "the picture is not the surface as it was";

    leaving->setProperty("progress", 0.5);
    still->setProperty("progress", 0.5);
    ASSERT_TRUE(frameDrawnFromNow(host.window()));
    const QImage midShot = host.grab(named("LeavingSurface-3-halfwayOut"));
    const QImage mid = crop(midShot, frame(area, 8));
    const QImage stillMid = crop(midShot, frame(stillArea, 8));
    EXPECT_GT(spreadInk(mid, sharp), 100) << "blurred, not only faded";
    EXPECT_LT(brightest(mid), brightest(sharp) * 0.45);
    EXPECT_GT(brightest(mid), 30) << "the blurred picture is drawn";
    EXPECT_EQ(spreadInk(stillMid, stillSharp), 0) << "under reduce motion only faded";
    EXPECT_NEAR(brightest(stillMid), brightest(stillSharp) * 0.5, 20);

    QMetaObject::invokeMethod(motion, "resume");
    QMetaObject::invokeMethod(stillMotion, "resume");
    ASSERT_TRUE(host.waitFor([&] {
        return !leaving->property("running").toBool() && !still->property("running").toBool() &&
               !leaving->isVisible() && !still->isVisible();
    }));
    ASSERT_TRUE(frameDrawnFromNow(host.window()));
    const QImage goneShot = host.grab(named("LeavingSurface-4-gone"));
    EXPECT_LT(brightest(crop(goneShot, frame(area, 8))), 8) << "something of the surface is left";
    EXPECT_LT(brightest(crop(goneShot, frame(stillArea, 8))), 8) << "something of the surface is left";
    EXPECT_FALSE(leaving->findChild<QQuickItem*>("leavingPicture")->property("shown").toBool());
}

/// A blurred picture whose scene-graph step the test takes as the window's sync does, to see the nodes it
/// hands over and the ones it lets go.
class SnapshotProbe : public BlurredSnapshot {
public:
    using BlurredSnapshot::updatePaintNode;
};

// Each way a picture stops being drawn (its item shrunk to nothing either way, the picture let go) frees
// the node it was drawn with and that node's texture: a node not handed back is no longer the scene graph's
// to free, and a morphing text or a leaving surface meets these ways many times an hour.
TEST_P(BlurFadeView, APictureNoLongerDrawnFreesItsNodeAndTexture) {
    ViewTestHost host;
    host.show(R"(
import QtQuick
Item {
    width: 360; height: 80
    Text { objectName: "word"; x: 20; y: 14; text: "Allow Bash"; font.pixelSize: 30; color: "white" }
}
)",
              {}, {360, 80});
    ASSERT_NE(host.window(), nullptr);
    ASSERT_TRUE(drawsOnTheWantedSceneGraph(host.window()))
        << "an earlier test in this process drew on another scene graph: run each test alone";
    auto* word = host.root()->findChild<QQuickItem*>("word");
    ASSERT_NE(word, nullptr);
    ASSERT_TRUE(frameDrawnFromNow(host.window()));

    const std::vector<std::pair<const char*, std::function<void(SnapshotProbe&)>>> ways{
        {"shrunk to no width", [](SnapshotProbe& probe) { probe.setWidth(0); }},
        {"shrunk to no height", [](SnapshotProbe& probe) { probe.setHeight(0); }},
        {"let go", [](SnapshotProbe& probe) { probe.release(); }},
    };
    for (const auto& [way, stop] : ways) {
        SCOPED_TRACE(way);
        SnapshotProbe probe;
        probe.setParentItem(host.window()->contentItem());
        probe.setPosition(word->mapToScene(QPointF(0, 0)));
        probe.setSize(word->size());
        probe.setRadius(3);
        ASSERT_TRUE(probe.hold(word));
        ASSERT_TRUE(probe.shown());
        QSGNode* node = probe.updatePaintNode(nullptr, nullptr);
        ASSERT_NE(node, nullptr);
        auto* image = dynamic_cast<QSGImageNode*>(node->firstChild());
        ASSERT_NE(image, nullptr) << "the picture is drawn by an image node under the item's node";
        const QPointer<QSGTexture> texture = image->texture();
        ASSERT_FALSE(texture.isNull());
        // Drawn again unchanged, the same node stays.
        ASSERT_EQ(probe.updatePaintNode(node, nullptr), node);

        stop(probe);
        EXPECT_EQ(probe.updatePaintNode(node, nullptr), nullptr);
        EXPECT_TRUE(texture.isNull()) << "the node and its texture are kept by nobody";
        probe.setParentItem(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(SceneGraphs, MorphTextView,
                         ::testing::Values(SceneGraph::software, SceneGraph::openGL), sceneGraphName);
INSTANTIATE_TEST_SUITE_P(SceneGraphs, BlurFadeView,
                         ::testing::Values(SceneGraph::software, SceneGraph::openGL), sceneGraphName);

} // namespace
} // namespace vidav::testing
