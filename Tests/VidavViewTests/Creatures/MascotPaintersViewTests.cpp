// The creature and Vodav painters in a real window: a few Office species and both Vodav skins in every scene
// at a fixed still time, looked at cell by cell and against the same lists painted into an image; a
// ticking mascot whose halo grows from the ask on a clock driven by hand, which stops when it goes; a
// mascot that repaints only the ticks that change its frame; and one that ticks only while on screen or near
// the visible part of its scroll view.
#include "ViewTestHost.h"

#include "Vidav/Creatures/CreatureMotionEnvelope.h"
#include "Vidav/Creatures/DeskSpecies.h"
#include "Vidav/Creatures/MascotClock.h"
#include "Vidav/Creatures/VodavMotion.h"
#include "Vidav/Qt/Creatures/CreatureView.h"
#include "Vidav/Qt/Creatures/MascotFrameCache.h"
#include "Vidav/Qt/Creatures/MascotListPainter.h"
#include "Vidav/Qt/Creatures/RodarView.h"

#include <QPainter>
#include <QSGRendererInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

const QColor paintersGround(32, 32, 32);
constexpr double paintersStillTime = 0.55;

QColor rgbOf(const CreatureRGB& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.r), static_cast<float>(colour.g),
                            static_cast<float>(colour.b));
}

/// Whether two colours are within `tolerance` in every channel.
bool closeTo(const QColor& seen, const QColor& wanted, int tolerance = 8) {
    return std::abs(seen.red() - wanted.red()) <= tolerance &&
           std::abs(seen.green() - wanted.green()) <= tolerance &&
           std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

std::string describe(const QColor& colour) {
    return colour.name().toStdString();
}

/// A creature made from C++ that counts the pictures it puts on screen: the render thread syncs while this
/// thread reads.
class CountedCreature : public CreatureView {
public:
    explicit CountedCreature(QQuickItem* parent) : CreatureView(parent) { classBegin(); }
    /// What the QML engine does once the properties are set: the creature appears.
    void appear() { componentComplete(); }
    int paints() const { return paints_.load(); }
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override {
        paints_.fetch_add(1);
        return CreatureView::updatePaintNode(node, data);
    }

private:
    std::atomic<int> paints_{0};
};

class MascotPaintersView : public ::testing::Test {
protected:
    MascotPaintersView() { MascotClocks::setShared(&clocks); }
    ~MascotPaintersView() override {
        host.close();
        MascotClocks::setShared(nullptr);
    }

    /// The item's colour at (x, y) points of its own square.
    QColor at(const QImage& shot, QQuickItem* item, double x, double y) const {
        const QPointF inWindow = item->mapToScene(QPointF(x, y));
        return shot.pixelColor((inWindow * shot.devicePixelRatio()).toPoint());
    }

    /// The differences per channel between the item in the grab and its list painted into an image over the
    /// same ground, given to `seen` pixel by pixel; the pixel count.
    int compareWithImage(const QImage& shot, MascotSceneItem* item,
                         const std::function<void(int, int, int)>& seen) const {
        const double ratio = shot.devicePixelRatio();
        const QImage painted = MascotListPainter::image(item->displayList(), item->mascotSize(), ratio);
        QImage composed(painted.size(), QImage::Format_ARGB32_Premultiplied);
        composed.setDevicePixelRatio(ratio);
        composed.fill(paintersGround);
        {
            QPainter painter(&composed);
            painter.drawImage(QPointF(0, 0), painted);
        }
        const QPoint corner = (item->mapToScene(QPointF(0, 0)) * ratio).toPoint();
        for (int y = 0; y < composed.height(); ++y)
            for (int x = 0; x < composed.width(); ++x) {
                const QColor a = composed.pixelColor(x, y);
                const QColor b = shot.pixelColor(corner + QPoint(x, y));
                seen(std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()));
            }
        return composed.width() * composed.height();
    }

    /// The mean difference per channel between the item in the grab and its list painted into an image.
    double differenceFromImage(const QImage& shot, MascotSceneItem* item) const {
        double total = 0;
        const int pixels =
            compareWithImage(shot, item, [&](int red, int green, int blue) { total += red + green + blue; });
        return total / (3.0 * pixels);
    }

    /// A working sandwaist of 96 points made into `parent`, appeared.
    static std::unique_ptr<CountedCreature> workingCreature(QQuickItem* parent) {
        auto creature = std::make_unique<CountedCreature>(parent);
        creature->setSpeciesId("sandwaist");
        creature->setStatusName("working");
        creature->setMascotSize(96);
        creature->setSize({96, 96});
        creature->appear();
        return creature;
    }

    /// Renders the window's next frame, which paints every item whose content was asked for since.
    void render() const { (void)host.window()->grabWindow(); }

    ManualMainQueue queue{castClockReferenceDate + std::chrono::seconds{600'000'000}};
    MascotClocks clocks{queue, VidavClock{[this] { return queue.now(); }}};
    ViewTestHost host;
};

TEST_F(MascotPaintersView, EveryScenePaintsStillAsItsListSaysInBothSkins) {
    QQuickWindow* window = host.show(R"(
import QtQuick
import Vidav
Item {
    width: 312; height: 392
    Grid {
        x: 8; y: 8; columns: 4; spacing: 12
        Repeater {
            model: 20
            Item {
                width: 64; height: 64
                readonly property int row: Math.floor(index / 4)
                readonly property var statuses: ["idle", "idle", "working", "waiting"]
                readonly property string shownStatus: statuses[index % 4]
                readonly property bool shownAtEase: index % 4 === 1
                CreatureView {
                    visible: row < 3
                    objectName: "painted-" + index
                    anchors.fill: parent
                    speciesId: ["steamcap-brewling", "sandwaist", "pindle", "", ""][row]
                    status: parent.shownStatus; atEase: parent.shownAtEase; size: 64
                    animationsActive: false; staticTime: 0.55
                }
                RodarView {
                    visible: row >= 3
                    objectName: row >= 3 ? "painted-" + index : "rodar-unused"
                    anchors.fill: parent
                    skin: row === 3 ? "classic" : "starlight"
                    status: parent.shownStatus; atEase: parent.shownAtEase; size: 64
                    animationsActive: false; staticTime: 0.55
                }
            }
        }
    }
}
)",
                                     {}, {312, 392}, paintersGround);
    ASSERT_NE(window, nullptr);
    const QImage shot = host.grab("mascot-painters-still");
    ASSERT_FALSE(shot.isNull());

    const auto painted = [&](int index) {
        auto* item = qobject_cast<MascotSceneItem*>(host.drawnItem("painted-" + QString::number(index)));
        EXPECT_NE(item, nullptr) << index;
        return item;
    };
    // The live item and the image painter agree on every tile; nothing ticks.
    for (int index = 0; index < 20; ++index) {
        MascotSceneItem* item = painted(index);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->ticking()) << index;
        EXPECT_EQ(item->shownTime(), paintersStillTime) << index;
        EXPECT_LT(differenceFromImage(shot, item), 3.0) << index;
    }

    // Cells placed by hand from the grid: 16 × 14 cells of 4 points from (0, 4) in the working and waiting
    // scenes, world row 3 at the top.
    const auto& desk = DeskSpecies::all();
    for (int row = 0; row < 3; ++row) {
        const SpeciesRecord& species = *std::find_if(desk.begin(), desk.end(), [&](const SpeciesRecord& s) {
            return s.id ==
                   std::array{"steamcap-brewling", "sandwaist", "pindle"}[static_cast<std::size_t>(row)];
        });
        // The lit key at 0.55 s is the last of the top row, white at 0.9 over the key colour.
        QColor key = rgbOf(species.palette.kbKey);
        key =
            QColor::fromRgbF(0.9f + 0.1f * key.redF(), 0.9f + 0.1f * key.greenF(), 0.9f + 0.1f * key.blueF());
        const QColor lit =
            at(shot, painted(row * 4 + 2), 4 * (0.85 + 5 * 2.5 + 0.9), 4 + 4 * (13.55 + 0.35 - 3));
        EXPECT_TRUE(closeTo(lit, key)) << species.id << " lit key " << describe(lit);
        const QColor slab = at(shot, painted(row * 4 + 2), 4 * 0.3, 4 + 4 * (16.5 - 3));
        EXPECT_TRUE(closeTo(slab, rgbOf(species.palette.kbBase))) << species.id << " slab " << describe(slab);
        // The waiting mark's bar at 16 % of its cycle, in the alert colour.
        const double dy = CreatureMotionEnvelope::waitingFrame(species, paintersStillTime).dy;
        const QColor bar = at(shot, painted(row * 4 + 3), 4 * (species.bangAnchor.x + 1),
                              4 + 4 * (species.bangAnchor.y + 0.15 * dy + 1.75 - 3));
        EXPECT_TRUE(closeTo(bar, rgbOf(species.palette.alert))) << species.id << " mark " << describe(bar);
    }

    // The same body cell of the working Vodav character, green in the classic skin and blue in starlight.
    const double dy = VodavMotion::state(RodarScene::work, paintersStillTime, 0).dy;
    const QColor classicBody = at(shot, painted(14), 4 * 6.5, 4 + 4 * (dy + 8.5 - 3));
    const QColor starlightBody = at(shot, painted(18), 4 * 6.5, 4 + 4 * (dy + 8.5 - 3));
    EXPECT_TRUE(closeTo(classicBody, QColor(91, 230, 55))) << describe(classicBody);
    EXPECT_TRUE(closeTo(starlightBody, QColor(107, 112, 255))) << describe(starlightBody);
    // The alarmed character's "!" in both skins: the same alert colour.
    for (const int index : {15, 19}) {
        const VodavPoseState alarmed = VodavMotion::state(RodarScene::alert, paintersStillTime, 0);
        const QColor mark = at(shot, painted(index), 4 * (alarmed.bangOrigin.x + alarmed.bangScale),
                               4 + 4 * (alarmed.bangOrigin.y + 1.75 * alarmed.bangScale - 3));
        EXPECT_TRUE(closeTo(mark, QColor::fromRgbF(1.0f, 0.24f, 0.0f))) << index << " " << describe(mark);
    }
    // A species id the registry does not know still shows a creature.
    EXPECT_EQ(&CreatureView::speciesOrFallback("no-such-species"), &CreatureView::speciesOrFallback(""));
    EXPECT_EQ(qobject_cast<CreatureView*>(painted(0))->species().id, "steamcap-brewling");
}

TEST_F(MascotPaintersView, TheHaloGrowsFromTheAskOnTheClockAndTheClockStopsWithTheMascot) {
    QQuickWindow* window = host.show(R"(
import QtQuick
import Vidav
CreatureView {
    objectName: "ticking"
    width: 96; height: 96
    speciesId: "sandwaist"; status: "working"; size: 96
}
)",
                                     {}, {96, 96}, paintersGround);
    ASSERT_NE(window, nullptr);
    auto* item = qobject_cast<CreatureView*>(host.drawnItem("ticking"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->ticking());
    EXPECT_FALSE(item->askStart().has_value());
    MascotClock& fast = clocks.clock(50);
    EXPECT_EQ(fast.subscriberCount(), 1u);

    const double start = secondsSinceReferenceDate(queue.now());
    item->setStatusName("waiting");
    ASSERT_TRUE(item->askStart().has_value());
    EXPECT_EQ(*item->askStart(), start);
    // A point of the halo's solid middle that no other shape covers.
    const MascotDisplayList shapes = item->displayList();
    QPointF open;
    for (int step = 0; step < 72 && open.isNull(); ++step) {
        const double angle = step * 5 * M_PI / 180;
        const QPointF candidate(48 + 30 * std::cos(angle), 48 + 30 * std::sin(angle));
        const bool covered =
            std::any_of(shapes.shapes.begin(), shapes.shapes.end(), [&](const MascotShape& s) {
                return s.kind != MascotShapeKind::halo &&
                       QRectF(s.rect.x - 2, s.rect.y - 2, s.rect.width + 4, s.rect.height + 4)
                           .contains(candidate);
            });
        if (!covered)
            open = candidate;
    }
    ASSERT_FALSE(open.isNull());
    const QImage atAsk = host.grab("mascot-halo-at-ask");
    EXPECT_TRUE(closeTo(at(atAsk, item, open.x(), open.y()), paintersGround, 2));

    // Half a second on the halo is at its fullest, 0.12 of the alert colour over the ground.
    queue.advance(500ms);
    EXPECT_DOUBLE_EQ(item->shownTime(), start + 0.5);
    const QImage full = host.grab("mascot-halo-full");
    const QColor glow = at(full, item, open.x(), open.y());
    EXPECT_GT(glow.red() - paintersGround.red(), 15) << describe(glow);
    EXPECT_LE(std::abs(glow.blue() - paintersGround.blue()), 6) << describe(glow);

    // Asking restarts the wait: the halo is gone again at once.
    item->setStatusName("asking");
    EXPECT_EQ(*item->askStart(), start + 0.5);
    EXPECT_TRUE(closeTo(at(host.grab("mascot-halo-restarted"), item, open.x(), open.y()), paintersGround, 2));
    item->setStatusName("working");
    EXPECT_FALSE(item->askStart().has_value());

    // Animations off: a still frame and no wake-up left; on again, it ticks; gone, nothing ticks.
    item->setAnimationsActive(false);
    EXPECT_FALSE(item->ticking());
    EXPECT_FALSE(fast.isTicking());
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(item->shownTime(), 0);
    item->setAnimationsActive(true);
    EXPECT_TRUE(fast.isTicking());
    // Speed 0 keeps ticking at t = 0.
    item->setSpeed(0);
    queue.advance(100ms);
    EXPECT_EQ(item->shownTime(), 0);
    host.close();
    EXPECT_FALSE(fast.isTicking());
    EXPECT_FALSE(clocks.clock(120).isTicking());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(MascotPaintersView, AMascotRepaintsOnlyTheTicksThatChangeItsFrame) {
    ASSERT_NE(host.show("import QtQuick\nItem { width: 96; height: 96 }", {}, {96, 96}, paintersGround),
              nullptr);
    const auto creature = workingCreature(qobject_cast<QQuickItem*>(host.root()));
    ASSERT_TRUE(creature->ticking());
    render();
    EXPECT_EQ(creature->paints(), 1);
    host.grab("mascot-working-counted");

    // At speed 0 the scene ticks on at t = 0: after the one frame that goes there, none at all, and no
    // frame signal either.
    creature->setSpeed(0);
    queue.advance(50ms);
    render();
    EXPECT_EQ(creature->shownTime(), 0);
    const int still = creature->paints();
    EXPECT_EQ(still, 2);
    QSignalSpy frames(creature.get(), &MascotSceneItem::frameChanged);
    for (int tick = 0; tick < 10; ++tick) {
        queue.advance(50ms);
        render();
    }
    EXPECT_TRUE(creature->ticking());
    EXPECT_EQ(creature->paints(), still) << "a still mascot repainted";
    EXPECT_EQ(frames.count(), 0);

    // At speed 1 a tick repaints exactly when the list it builds differs from the one shown.
    creature->setSpeed(1);
    int changed = 0;
    for (int tick = 0; tick < 24; ++tick) {
        const MascotDisplayList before = creature->displayList();
        const int paints = creature->paints();
        queue.advance(50ms);
        render();
        const bool moved = creature->displayList() != before;
        changed += moved ? 1 : 0;
        EXPECT_EQ(creature->paints(), paints + (moved ? 1 : 0)) << "tick " << tick;
    }
    EXPECT_GT(changed, 10) << "the working creature moves";
    EXPECT_EQ(frames.count(), 24) << "its time moves at every tick";
}

TEST_F(MascotPaintersView, ASleepingMascotShowsEachFrameAsPaintedWholeAndPaintsNoPartTwice) {
    // The idle bar's sleeping Vodav character at its size and larger, and a sleeping creature: the figure
    // breathes, and the three letters drift, each on a period of its own.
    ASSERT_NE(host.show(R"(
import QtQuick
import Vidav
Row {
    spacing: 8
    RodarView { objectName: "small"; width: 20; height: 20; size: 20; status: "idle" }
    RodarView { objectName: "large"; width: 64; height: 64; size: 64; status: "idle" }
    CreatureView { objectName: "creature"; width: 64; height: 64; size: 64; status: "idle"
                   speciesId: "steamcap-brewling" }
}
)",
                        {}, {172, 64}, paintersGround),
              nullptr);
    std::vector<MascotSceneItem*> sleepers;
    for (const char* name : {"small", "large", "creature"}) {
        sleepers.push_back(qobject_cast<MascotSceneItem*>(host.drawnItem(name)));
        ASSERT_NE(sleepers.back(), nullptr) << name;
        ASSERT_TRUE(sleepers.back()->ticking()) << name;
    }
    // The largest difference in any channel between the item on screen and its whole list painted into one
    // picture over the same ground, as the item showed it before it drew its frame in parts: the letters,
    // laid over the figure on screen rather than painted onto it, may round a level or two apart where
    // they cross it.
    const auto worstDifference = [&](const QImage& shot, MascotSceneItem* item) {
        int worst = 0;
        compareWithImage(shot, item, [&](int red, int green, int blue) {
            worst = std::max({worst, red, green, blue});
        });
        return worst;
    };
    // A step is 120 ms; at each, every sleeper shows the frame its list paints whole.
    const auto stepAndCompare = [&](int step) {
        queue.advance(120ms);
        const QImage shot = host.window()->grabWindow();
        ASSERT_FALSE(shot.isNull());
        for (MascotSceneItem* item : sleepers) {
            ASSERT_LE(worstDifference(shot, item), 2)
                << item->objectName().toStdString() << " at step " << step;
        }
    };
    // Long enough for any figure that does not come back to go on screen whole.
    for (int step = 0; step < 90; ++step)
        ASSERT_NO_FATAL_FAILURE(stepAndCompare(step));
    host.grab("mascot-sleeping-in-parts");

    // Every part of the Vodav character's sleep comes back within 15 s (125 steps: its letters' periods are
    // 3.3, 3.75 and 4.2 s, its breath 5.7 s), so its second cycle paints nothing, though nearly every step
    // shows a frame not shown before. (The creature's figure still takes a picture not taken before now and
    // then: it leaves the screen.)
    sleepers[2]->setVisible(false);
    sleepers.pop_back();
    constexpr int cycle = 130;
    int moved = 0;
    std::size_t paintedBefore = 0;
    for (int step = 0; step < 2 * cycle; ++step) {
        if (step == cycle)
            paintedBefore = MascotFrameCache::paintedFrames();
        const MascotDisplayList before = sleepers[0]->displayList();
        ASSERT_NO_FATAL_FAILURE(stepAndCompare(step));
        moved += sleepers[0]->displayList() != before ? 1 : 0;
    }
    EXPECT_GE(moved, 2 * cycle - 10) << "the sleeping character moves at nearly every step";
    EXPECT_EQ(MascotFrameCache::paintedFrames(), paintedBefore) << "a part shown before was painted again";
}

TEST_F(MascotPaintersView, OnTheSoftwareSceneGraphASleeperDrawsOneFrameAStepAsItsListPaintsWhole) {
    // The scene graph the application draws with where no GPU is: each frame goes on screen whole, starting
    // from a figure kept from an earlier step, which must be what the list paints. The wing's size, and a
    // card's.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWindow* window = host.show(R"(
import QtQuick
import Vidav
Row {
    spacing: 8
    CreatureView { objectName: "wing"; width: 20; height: 20; size: 20; status: "idle"
                   speciesId: "steamcap-brewling" }
    CreatureView { objectName: "card"; width: 36; height: 36; size: 36; status: "idle"
                   speciesId: "pindle" }
}
)",
                                     {}, {72, 40}, paintersGround);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software)
        << "a process draws all its windows on the scene graph its first one used";
    std::vector<MascotSceneItem*> sleepers;
    for (const char* name : {"wing", "card"}) {
        sleepers.push_back(qobject_cast<MascotSceneItem*>(host.drawnItem(name)));
        ASSERT_NE(sleepers.back(), nullptr) << name;
        ASSERT_TRUE(sleepers.back()->ticking()) << name;
    }
    const FrameCounter frames(window);
    ASSERT_TRUE(frameDrawnFromNow(window));
    const std::size_t paintedBefore = MascotFrameCache::paintedFrames();
    int moved = 0;
    constexpr int steps = 100;
    for (int step = 0; step < steps; ++step) {
        const MascotDisplayList before = sleepers[0]->displayList();
        const int drawn = frames.count();
        queue.advance(120ms);
        // Both sleepers move at the step, in one frame, and nothing else draws.
        ASSERT_TRUE(host.pumpUntil([&] { return frames.count() > drawn; }, 5s)) << "step " << step;
        ASSERT_EQ(frames.count(), drawn + 1) << "step " << step;
        moved += sleepers[0]->displayList() != before ? 1 : 0;
        if (step % 10 != 9)
            continue;
        const QImage shot = host.window()->grabWindow();
        ASSERT_FALSE(shot.isNull());
        for (MascotSceneItem* item : sleepers) {
            int worst = 0;
            compareWithImage(shot, item, [&](int red, int green, int blue) {
                worst = std::max({worst, red, green, blue});
            });
            ASSERT_LE(worst, 2) << item->objectName().toStdString() << " at step " << step;
        }
    }
    host.grab("mascot-sleeping-software");
    EXPECT_GE(moved, steps - 5) << "the sleeper moves at nearly every step";
    // Each step paints the two sleepers' letters; their figures, which take the same pixels at most steps,
    // at fewer than half of theirs.
    const std::size_t painted = MascotFrameCache::paintedFrames() - paintedBefore;
    EXPECT_LT(painted, static_cast<std::size_t>(3 * steps));
}

TEST_F(MascotPaintersView, AMascotOffScreenDoesNotTickAndComesBackOnTheClock) {
    ASSERT_NE(host.show(R"(
import QtQuick
Item {
    width: 96; height: 96
    Item { objectName: "holder"; anchors.fill: parent }
}
)",
                        {}, {96, 96}, paintersGround),
              nullptr);
    QQuickItem* holder = host.drawnItem("holder");
    ASSERT_NE(holder, nullptr);
    const auto creature = workingCreature(holder);
    MascotClock& fast = clocks.clock(50);
    ASSERT_TRUE(creature->ticking());

    // Each way off screen, and back.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> ways{
        {"itself hidden", [&](bool shown) { creature->setVisible(shown); }},
        {"its parent hidden", [&](bool shown) { holder->setVisible(shown); }},
        {"out of any window", [&](bool shown) { creature->setParentItem(shown ? holder : nullptr); }},
        // Moved past the edge of a parent that clips, and back: what it learns at the window's next frame.
        {"past its clipping parent's edge",
         [&](bool shown) {
             holder->setClip(true);
             creature->setX(shown ? 0 : 200);
             ASSERT_TRUE(frameDrawnFromNow(host.window()));
         }},
        {"its window hidden", [&](bool shown) { shown ? host.window()->show() : host.window()->hide(); }},
    };
    for (const auto& [way, show] : ways) {
        show(false);
        EXPECT_FALSE(creature->ticking()) << way;
        EXPECT_EQ(fast.subscriberCount(), 0U) << way;
        EXPECT_EQ(queue.pendingCount(), 0U) << way << ": a wake-up left posted";
        const double shown = creature->shownTime();
        queue.advance(500ms);
        EXPECT_EQ(creature->shownTime(), shown) << way;

        show(true);
        EXPECT_TRUE(creature->ticking()) << way;
        EXPECT_EQ(fast.subscriberCount(), 1U) << way;
        // Back on screen it draws the clock's frame at once, not the one it left.
        EXPECT_EQ(creature->shownTime(), secondsSinceReferenceDate(fast.upcoming())) << way;
        queue.advance(50ms);
        EXPECT_EQ(creature->shownTime(), secondsSinceReferenceDate(queue.now())) << way;
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window()));
    host.grab("mascot-back-on-screen");
}

// A mascot in a row of a scroll view: the 96 points past the view's edges still count as in view, so a row
// about to be scrolled to is already moving; beyond them it stops.
TEST_F(MascotPaintersView, AMascotInAScrollViewTicksWithinItsMarginOfTheVisiblePart) {
    ASSERT_NE(host.show(R"(
import QtQuick
Flickable {
    width: 96; height: 300
    clip: true
    contentWidth: 96; contentHeight: 2000
    Item { objectName: "row"; y: 500; width: 96; height: 96 }
}
)",
                        {}, {96, 300}, paintersGround),
              nullptr);
    QQuickItem* row = host.drawnItem("row");
    ASSERT_NE(row, nullptr);
    const auto creature = workingCreature(row);
    QObject* list = host.root();
    // The row spans content y 500...596 and the view shows contentY...contentY + 300.
    struct Case {
        const char* where;
        double contentY;
        bool ticking;
    };
    const Case cases[] = {
        {"200 below the bottom edge", 0, false},
        {"50 below", 150, true},
        {"in view", 350, true},
        {"150 below", 50, false},
        {"95 below", 105, true},
        {"96 below exactly", 104, false},
        {"50 above the top edge", 646, true},
        {"150 above", 746, false},
    };
    for (const Case& c : cases) {
        list->setProperty("contentY", c.contentY);
        ASSERT_TRUE(frameDrawnFromNow(host.window())) << c.where;
        EXPECT_EQ(creature->ticking(), c.ticking) << c.where;
    }
    // Past the margin it costs no frames, as anywhere off screen.
    EXPECT_EQ(clocks.clock(50).subscriberCount(), 0U);
    list->setProperty("contentY", 350);
    ASSERT_TRUE(frameDrawnFromNow(host.window()));
    EXPECT_TRUE(creature->ticking());
    host.grab("mascot-in-scroll-view");
}

} // namespace
} // namespace vidav::testing
