// The panel's window on Xvfb, placed by its real controller over a real state and the real view: the account
// meter rows and the archive's undo notice make the window taller by what they take, so the open list keeps
// room for "maxVisibleSessions" cards, and no part of a card the list cuts off shows over them, on either
// scene graph. A PNG of the list with its foot goes to the screenshots folder.
#include "ScreenImage.h"
#include "ViewTestHost.h"

#include "../Card/CardViewSupport.h"

#include "Vidav/Panel/PanelChromeCharge.h"
#include "Vidav/Panel/PanelWindowController.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/Qt/Panel/QtPanelWindowBackend.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

constexpr int chromeViewSessions = 8;

class PanelChromeView : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        // The controller reads the process's settings: here the state's own.
        SettingsStore::setDefaultsOverride(
            std::shared_ptr<SettingsBackend>(std::shared_ptr<void>(), &host.app.settings));
        SettingsManager::registerDefaults(host.app.settings);
        host.app.settings.setValue("avoidMenuBarIcons", false);
        makeViewTestWells(host, center, wells);
        // More sessions than the list has room for, in one folder.
        for (int at = 0; at < chromeViewSessions; ++at) {
            const std::string id = "chrome-card-" + std::to_string(at);
            host.app.state->handleEvent(parseHookEvent(JSONValue{{"hook_event_name", "SessionStart"},
                                                                 {"session_id", id},
                                                                 {"cwd", "/work/app"},
                                                                 {"source", "startup"}}));
            host.app.clock.advance(1min);
        }
        host.app.state->setSurface(ZidizeSurface::sessionList());
        host.app.queue.runPending();
        backend.setContentFactory([this](const PanelScreen& screen) -> std::unique_ptr<QObject> {
            auto setup = QmlPanelView::screenFacts(screen, backend.screens().front());
            setup.clock = host.app.clock.clock();
            setup.panelHost = &backend;
            return std::make_unique<QmlPanelView>(host.app.state->panel(), host.app.queue, host.app.settings,
                                                  L10n::shared(), *center, std::move(setup));
        });
        controller = std::make_unique<PanelWindowController>(
            host.app.state->panel(), host.app.state->panel(), host.app.state->panel(), backend,
            host.app.queue, [this] { return host.app.queue.now().time_since_epoch(); });
        controller->showPanel();
        ASSERT_NE(backend.window(), nullptr);
    }
    void TearDown() override {
        controller.reset();
        backend.closePanel();
        wells.reset();
        center.reset();
        SettingsStore::setDefaultsOverride(nullptr);
        L10n::shared().setLanguage("system");
    }

    /// The window's height once the controller has placed it after the state's change and the view holds
    /// still over a few frames.
    double settledHeight() {
        host.app.queue.advance(1s);
        double last = -1;
        double lastList = -1;
        EXPECT_TRUE(settleState(host, [&] {
            QQuickItem* column = drawn("panelColumn");
            QQuickItem* list = drawn("sessionList");
            if (column == nullptr || list == nullptr || cardsShown(false) == 0)
                return false;
            for (int frame = 0; frame < 3; ++frame) {
                backend.window()->requestUpdate();
                QTest::qWait(20);
            }
            const bool still = column->height() == last && list->height() == lastList &&
                               backend.frame().height == backend.window()->height();
            last = column->height();
            lastList = list->height();
            return still;
        }));
        // The list has come down into place too, so what is looked at next is where it rests.
        if (QQuickItem* list = drawn("sessionList")) {
            EXPECT_TRUE(host.waitUntilStill(list));
        }
        return backend.frame().height;
    }
    QQuickItem* drawn(const char* name) const {
        std::vector<QQuickItem*> found;
        all(backend.window()->contentItem(), name, found);
        return found.empty() ? nullptr : found.front();
    }
    static void all(QQuickItem* under, const QString& name, std::vector<QQuickItem*>& found) {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name)
                found.push_back(child);
            all(child, name, found);
        }
    }
    /// The cards the list shows: wholly inside its viewport and the window, or (`whole` false) any part.
    int cardsShown(bool whole = true) const {
        QQuickItem* list = drawn("sessionList");
        if (list == nullptr)
            return 0;
        const QRectF inWindow =
            list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                .intersected(QRectF(0, 0, backend.window()->width(), backend.window()->height()));
        std::vector<QQuickItem*> cards;
        all(list, "sessionCard", cards);
        int shown = 0;
        for (QQuickItem* card : cards) {
            const QRectF at = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            if (card->isVisible() &&
                (whole ? inWindow.contains(at.adjusted(0.5, 0.5, -0.5, -0.5)) : inWindow.intersects(at)))
                ++shown;
        }
        return shown;
    }
    double listHeight() const { return drawn("sessionList")->height(); }
    /// The screen as a person sees it, as `<name>.png` in the screenshots folder.
    void keep(const std::string& name) const {
        std::filesystem::create_directories(ViewTestHost::screenshotsFolder());
        EXPECT_FALSE(
            keptScreenImage(viewTestDisplay(), ViewTestHost::screenshotsFolder() / (name + ".png")).isNull());
    }
    /// The screen's rectangle of `item`, as the window shows it.
    QRect onScreen(const QQuickItem& item) const {
        const QRectF inScene = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
        return QRect(backend.window()->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
    }
    /// The folder doors of the cards the list cuts off that lie wholly past its bottom edge, over its foot's
    /// rows (the undo strip, the meter rows), on the screen.
    std::vector<QRect> doorsUnderTheFoot() const {
        QQuickItem* list = drawn("sessionList");
        const QRect listAt = onScreen(*list);
        const QRect footAt = onScreen(*drawn("listFoot"));
        std::vector<QQuickItem*> doors;
        all(list, "folderDoor", doors);
        std::vector<QRect> under;
        for (QQuickItem* door : doors)
            if (const QRect at = onScreen(*door);
                door->isVisible() && at.top() > listAt.bottom() && footAt.contains(at))
                under.push_back(at);
        return under;
    }
    double contentY() const { return drawn("sessionList")->property("contentY").toDouble(); }
    /// The screen with the list scrolled to `contentY`, once it holds still over two looks.
    QImage restingAt(double contentY) {
        drawn("sessionList")->setProperty("contentY", contentY);
        QImage last;
        QImage now;
        EXPECT_TRUE(settleState(host, [&] {
            backend.window()->requestUpdate();
            QTest::qWait(40);
            last = now;
            now = screenImage(viewTestDisplay());
            return this->contentY() == contentY && !now.isNull() && now == last;
        }));
        return now;
    }
    /// How many pixels of `area` on `screen` stand out from the darkest of them by more than the folder
    /// outline's grey does from the plate: none where the foot's rows leave their ground bare, as they do at
    /// the rail's end of the panel.
    static int inkIn(const QImage& screen, QRect area) {
        const QImage part = screen.copy(area);
        int ground = 255;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                ground = std::min(ground, QColor::fromRgb(part.pixel(x, y)).lightness());
        int ink = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                ink += QColor::fromRgb(part.pixel(x, y)).lightness() > ground + 40;
        return ink;
    }
    /// While the list cuts a card off over the foot's rows, the card's folder door does not show there: at
    /// rest, with the door under the meter rows, and scrolled until the door lies under the undo strip (where
    /// nothing of the door may stay behind either). Each look is kept as `<name>-….png`; the list goes back
    /// to its top.
    void expectNoCardOverTheFoot(const std::string& name) {
        const double top = contentY();
        const QImage atRest = restingAt(top);
        keepScreenImage(atRest, ViewTestHost::screenshotsFolder() / (name + "-door-under-meters.png"));
        const std::vector<QRect> underMeters = doorsUnderTheFoot();
        ASSERT_FALSE(underMeters.empty()) << "no cut card's folder door lies under the foot's rows";
        for (const QRect& door : underMeters)
            EXPECT_EQ(inkIn(atRest, door), 0) << "a cut card's folder door shows over the meter rows";

        QQuickItem* strip = drawn("archiveUndoStrip");
        ASSERT_TRUE(strip != nullptr && strip->isVisible());
        const QRect stripAt = onScreen(*strip);
        const double by = underMeters.front().center().y() - stripAt.center().y();
        ASSERT_GT(by, 0);
        const QImage scrolled = restingAt(top + by);
        keepScreenImage(scrolled, ViewTestHost::screenshotsFolder() / (name + "-door-under-undo.png"));
        const std::vector<QRect> underUndo = doorsUnderTheFoot();
        EXPECT_TRUE(std::ranges::any_of(underUndo, [&](const QRect& door) {
            return door.top() >= stripAt.top() && door.bottom() <= stripAt.bottom();
        })) << "the scroll brought no folder door under the undo strip";
        for (const auto& doors : {underUndo, underMeters})
            for (const QRect& door : doors)
                EXPECT_EQ(inkIn(scrolled, door), 0) << "a cut card's folder door shows over the foot's rows";
        restingAt(top);
    }
    std::vector<AccountMeter> meters(int count) const {
        std::vector<AccountMeter> made;
        for (int at = 0; at < count; ++at)
            made.push_back(AccountMeter{
                .accountKey = "/home/dev/.claude-" + std::to_string(at),
                .windows = RateWindows{RateWindow{20 + at, host.app.clock.now() + 2h, 300}, std::nullopt},
                .fetchedAt = host.app.clock.now() - 30s});
        return made;
    }

    ViewTestHost host;
    std::unique_ptr<ConversationPreviewCenter> center;
    std::unique_ptr<QmlConversationWells> wells;
    QtPanelWindowBackend backend{host.engine};
    std::unique_ptr<PanelWindowController> controller;
};

TEST_F(PanelChromeView, MeterRowsAndTheUndoNoticeMakeTheWindowTallerAndTheListKeepsItsCards) {
    // The list's budget of "maxVisibleSessions" rows holds its chip row and the group's head too: four cards
    // whole and the top of the fifth.
    const long long rows = SettingsManager::shared().maxVisibleSessions();
    const double bare = settledHeight();
    const double bareList = listHeight();
    const int bareWhole = cardsShown();
    EXPECT_EQ(cardsShown(false), rows);
    EXPECT_EQ(bareWhole, rows - 1);
    keep("panel-chrome-bare");

    host.app.state->setAccountMeters(meters(2));
    host.app.state->panel().offerArchiveUndo(host.app.state->panel().archiveSession("chrome-card-0"));
    const double withChrome = settledHeight();
    EXPECT_EQ(withChrome - bare, PanelChromeCharge::meterBlock + 2 * PanelChromeCharge::meterRow +
                                     PanelChromeCharge::archiveUndoNotice);
    std::vector<QQuickItem*> meterRows;
    all(backend.window()->contentItem(), "accountMeterRow", meterRows);
    EXPECT_EQ(meterRows.size(), 2u);
    EXPECT_TRUE(drawn("archiveUndoStrip")->isVisible());
    // The foot's rows take the room the window grew by; only the 6-point padding under them comes out of
    // the list's slack below its last card.
    EXPECT_NEAR(listHeight(), bareList, 6) << "the foot takes the room the window grew by";
    EXPECT_EQ(cardsShown(), bareWhole);
    EXPECT_EQ(cardsShown(false), rows);
    keep("panel-chrome-two-meters-and-undo");
    expectNoCardOverTheFoot("panel-chrome");

    // Six meters show as four rows, and only four count.
    host.app.state->panel().undoLastArchive();
    host.app.state->setAccountMeters(meters(6));
    const double sixMeters = settledHeight();
    EXPECT_EQ(sixMeters - bare, PanelChromeCharge::meterBlock + 4 * PanelChromeCharge::meterRow);
    EXPECT_NEAR(listHeight(), bareList, 6);
    EXPECT_EQ(cardsShown(), bareWhole);
    keep("panel-chrome-four-of-six-meters");

    host.app.state->setAccountMeters({});
    EXPECT_EQ(settledHeight(), bare) << "the window shrinks back as the rows go";
}

// Closed and opened again, the panel shows its list at its top, as a list made afresh would, through the
// very card delegates it had made: none is made again.
TEST_F(PanelChromeView, OpenedAgainTheListIsAtItsTopOverTheCardsItHadMade) {
    settledHeight();
    const double top = contentY();
    restingAt(top + 90);
    std::map<QString, QPointer<QQuickItem>> made;
    std::vector<QQuickItem*> cards;
    all(drawn("sessionList"), "sessionCard", cards);
    for (QQuickItem* card : cards)
        made.emplace(card->property("sessionId").toString(), card);
    ASSERT_GE(made.size(), 5u);

    host.app.state->setSurface(ZidizeSurface::collapsed());
    // Closed once the list's leaving picture has played out.
    ASSERT_TRUE(settleState(host, [&] {
        return !drawn("plate")->isVisible() && !drawn("leavingSurface")->property("running").toBool();
    }));
    host.app.queue.advance(1s);
    host.app.queue.runPending();
    ASSERT_TRUE(host.waitUntilStill(backend.window()->contentItem()));
    keep("panel-chrome-closed-over-kept-rows");
    host.app.state->setSurface(ZidizeSurface::sessionList());
    settledHeight();
    EXPECT_EQ(contentY(), top) << "the list opened where it was scrolled to";
    cards.clear();
    all(drawn("sessionList"), "sessionCard", cards);
    int kept = 0;
    int again = 0;
    for (QQuickItem* card : cards)
        if (const auto found = made.find(card->property("sessionId").toString()); found != made.end())
            ++(found->second == card ? kept : again);
    EXPECT_EQ(again, 0) << "cards made again at the open";
    EXPECT_GE(kept, 5) << "the list let its cards go while closed";
    EXPECT_EQ(cardsShown(false), SettingsManager::shared().maxVisibleSessions());
    keep("panel-chrome-opened-again");

    // Sessions that start while it is closed come above the rows it kept: it opens at its top all the same,
    // the newest first.
    host.app.state->setSurface(ZidizeSurface::collapsed());
    ASSERT_TRUE(settleState(host, [&] {
        return !drawn("plate")->isVisible() && !drawn("leavingSurface")->property("running").toBool();
    }));
    host.app.queue.advance(1s);
    host.app.queue.runPending();
    for (const char* id : {"chrome-late-0", "chrome-late-1"}) {
        host.app.clock.advance(1min);
        host.app.state->handleEvent(parseHookEvent(JSONValue{{"hook_event_name", "SessionStart"},
                                                             {"session_id", id},
                                                             {"cwd", "/work/app"},
                                                             {"source", "startup"}}));
    }
    host.app.queue.runPending();
    host.app.state->setSurface(ZidizeSurface::sessionList());
    settledHeight();
    EXPECT_EQ(contentY(), top) << "the list opened down at the rows it kept";
    cards.clear();
    all(drawn("sessionList"), "sessionCard", cards);
    const auto highest =
        std::ranges::min_element(cards, {}, [](QQuickItem* card) { return card->mapToScene({}).y(); });
    ASSERT_NE(highest, cards.end());
    EXPECT_EQ((*highest)->property("sessionId").toString(), "chrome-late-1");
    keep("panel-chrome-opened-over-new-sessions");
}

/// The same panel on the scene graph the application picks where only a software rasteriser exists (as on
/// this desktop): there a shape wholly outside its clip is a render node Qt draws with no clip at all. The
/// process picks its scene graph once, at its first window: ctest runs each test in a process of its own.
/// Qt 6.4's software scene graph keeps the images it loaded to the process's end (the application's own
/// end-to-end runs suppress them by name, which needs the slow unwinder); what this thread allocates while
/// the panel is up is left out of the leak check, and the same panel on the other scene graph keeps its
/// check.
class PanelChromeOnSoftwareView : public PanelChromeView {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        previousApi = QQuickWindow::graphicsApi();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        PanelChromeView::SetUp();
    }
    void TearDown() override {
        PanelChromeView::TearDown();
        QQuickWindow::setGraphicsApi(previousApi);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    QSGRendererInterface::GraphicsApi previousApi = QSGRendererInterface::Unknown;
};

TEST_F(PanelChromeOnSoftwareView, NoPartOfACardTheListCutsOffShowsOverTheFootRows) {
    ASSERT_EQ(backend.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software)
        << "another test of this process made a window on another scene graph first";
    host.app.state->setAccountMeters(meters(2));
    host.app.state->panel().offerArchiveUndo(host.app.state->panel().archiveSession("chrome-card-0"));
    settledHeight();
    expectNoCardOverTheFoot("panel-chrome-software");
}

} // namespace
} // namespace vidav::testing
