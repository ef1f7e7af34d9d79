// Session cards' mascots in a real window on Xvfb over a real AppState: Claude Code's own bash turn through
// the real status driver (working, then finished), an ask and a failure from the real vidav-bridge through
// the hook server, a question and a seal. Each card's mascot shows its painter and the sign its session calls
// for; the glyphs' cells are read back from the window's pixels, and the gallery goes to the screenshots
// folder, moving and still. The card menu's mascot pictures are rendered there too.
#include "HookServerHarness.h"
#include "ViewTestHost.h"

#include "../Card/CardViewSupport.h"

#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/Creatures/MascotOverlayArt.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Qt/Card/QmlSessionCard.h"
#include "Vidav/Qt/Creatures/MascotThumbnails.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"
#include "Vidav/Qt/Panel/CliIcons.h"

#include <QPainter>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

class MascotOverlayView : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        host.engine.addImageProvider("cli-icon", new CliIconProvider);
        makeViewTestWells(host, center, wells);
        server.start();
    }
    void TearDown() override {
        host.close();
        cards.clear();
        wells.reset();
        center.reset();
        server.stop();
        stage.reset();
        L10n::shared().setLanguage("system");
    }

    void sendAs(const std::string& id, const std::string& name) {
        sendBashTurnPayload(host, name, [&](JSONValue& payload) { payload["session_id"] = id; });
    }
    bool settle(const std::function<bool()>& done) { return settleState(host, done); }
    void present(const std::vector<std::string>& ids) {
        for (const auto& id : ids)
            cards.push_back(std::make_unique<QmlSessionCard>(
                QmlSessionCard::Services{host.app.state->panel(), host.app.state->panel(),
                                         host.app.state->panel(), host.app.state->panel(),
                                         host.app.state->panel(), host.app.settings, L10n::shared(), *center,
                                         cast, host.app.clock.clock()},
                id));
        presentCards(host, cards);
        ASSERT_TRUE(showCardGallery(host, *wells, cards));
    }
    void frames() { drawFrames(host); }
    /// The mascot view of the card of `id`.
    QQuickItem* mascotOf(const std::string& id) const {
        for (QQuickItem* item : host.drawnItems())
            if (item->objectName() == "sessionCard" &&
                item->property("sessionId").toString().toStdString() == id)
                for (QQuickItem* under : item->findChildren<QQuickItem*>("mascot"))
                    return under;
        ADD_FAILURE() << "no mascot on " << id;
        return nullptr;
    }
    static QQuickItem* painterOf(QQuickItem* mascot) {
        auto* loader = mascot->findChild<QQuickItem*>("mascotPainter");
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    /// The window's colour at the centre of grid pixel (column, row) of the mascot's overlay glyph.
    static QColor glyphCell(const QImage& shot, QQuickItem* mascot, int column, int row) {
        const double cell = mascot->width() / 16;
        const QPointF at = mascot->mapToScene({(column + 0.5) * cell, (row + 0.5) * cell});
        return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    }

    ViewTestHost host;
    std::unique_ptr<ConversationPreviewCenter> center;
    std::unique_ptr<QmlConversationWells> wells;
    std::vector<std::unique_ptr<QmlSessionCard>> cards;
    MascotGateNotices notices;
    MascotAnimationGate gate{host.app.queue, notices};
    CreatureCast cast{[this]() -> SettingsBackend& { return host.app.settings; }};
    std::shared_ptr<void> stage =
        MascotStageHub::install({&host.app.queue, host.app.clock.clock(), &gate, &cast, &host.app.settings});
    AppStateHookServer hooks{*host.app.state, host.app.queue, host.app.clock.clock(), host.app.settings};
    HookServer& server = hooks.server;
};

bool near(const QColor& seen, const ThemeColor& wanted) {
    return std::abs(seen.redF() - wanted.red) < 0.08 && std::abs(seen.greenF() - wanted.green) < 0.08 &&
           std::abs(seen.blueF() - wanted.blue) < 0.08;
}

TEST_F(MascotOverlayView, EachCardsMascotShowsItsCreatureAndTheSignItsSessionCallsFor) {
    const std::string working = "m1-5e6e-4699-8379-1a415d402b69";
    const std::string finished = "m2-5e6e-4699-8379-1a415d402b69";
    const std::string asking = "m3-5e6e-4699-8379-1a415d402b69";
    const std::string failed = "m4-5e6e-4699-8379-1a415d402b69";
    const std::string question = "m5-5e6e-4699-8379-1a415d402b69";
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        sendAs(working, name);
    for (const char* name :
         {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
        sendAs(finished, name);
    for (const std::string& id : {asking, failed, question})
        for (const char* name : {"01-SessionStart", "02-UserPromptSubmit"})
            sendAs(id, name);
    // The ask and the failure come from the real bridge.
    BridgeChild ask({"--source", "claude"}, R"({"hook_event_name":"PermissionRequest","session_id":")" +
                                                asking +
                                                R"(","cwd":"/home/dev/app","tool_name":"Bash",)"
                                                R"("tool_input":{"command":"make -j8 test"}})");
    BridgeChild failure({"--source", "claude"}, R"({"hook_event_name":"StopFailure","session_id":")" +
                                                    failed +
                                                    R"(","cwd":"/home/dev/app","error":"server_error"})");
    ASSERT_TRUE(settle([&] { return host.app.state->permissions().size() == 1 && failure.exited(); }));
    host.app.state->updateSessions([&](SessionMap& sessions) {
        SessionSnapshot& shown = sessions.at(question);
        shown.status = AgentActivity::needsInput;
        shown.openPrompts.push_back(
            OpenPrompt{"q-" + question, PromptKind::question, PromptOrigin::socket, host.app.clock.now()});
    });
    host.app.queue.runPending();

    cast.setRule(CreatureRule{CreatureRuleScope::session, finished, CreatureRuleAssignment::rotate,
                              std::nullopt, std::string(CreatureCast::rodarStarlightPool), TimePoint{}});
    cast.setRule(CreatureRule{CreatureRuleScope::session, working, CreatureRuleAssignment::fixed,
                              std::string("pindle"), std::nullopt, TimePoint{}});
    present({working, finished, asking, failed, question});

    struct Expected {
        std::string id;
        const char* status;
        const char* overlay;
    };
    const std::vector<Expected> expected{
        {working, "busy", "none"},    {finished, "idle", "celebrate"},  {asking, "waiting", "permission"},
        {failed, "waiting", "error"}, {question, "asking", "question"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        QQuickItem* mascot = mascotOf(e.id);
        ASSERT_NE(mascot, nullptr);
        EXPECT_EQ(mascot->property("status").toString().toStdString(), e.status);
        EXPECT_EQ(mascot->property("overlay").toString().toStdString(), e.overlay);
        EXPECT_EQ(mascot->property("sessionKey").toString().toStdString(), e.id);
        EXPECT_FALSE(mascot->property("projectKey").toString().isEmpty());
    }
    ASSERT_NE(painterOf(mascotOf(working)), nullptr);
    EXPECT_EQ(painterOf(mascotOf(working))->property("speciesId").toString(), "pindle");
    EXPECT_EQ(painterOf(mascotOf(finished))->property("skin").toString(), "starlight");
    EXPECT_TRUE(painterOf(mascotOf(working))->property("animationsActive").toBool());

    frames();
    const QImage moving = host.grab("mascot-overlays-moving");
    // The cross and the question mark light their cells in the alert colour; the moving permission card
    // shows no mark, so its top-left cell keeps the creature beneath.
    EXPECT_TRUE(near(glyphCell(moving, mascotOf(failed), 0, 0), MascotOverlayArt::alertC));
    EXPECT_TRUE(near(glyphCell(moving, mascotOf(failed), 2, 2), MascotOverlayArt::alertC));
    EXPECT_FALSE(near(glyphCell(moving, mascotOf(failed), 2, 0), MascotOverlayArt::alertC));
    EXPECT_TRUE(near(glyphCell(moving, mascotOf(question), 1, 0), MascotOverlayArt::alertC));
    EXPECT_FALSE(near(glyphCell(moving, mascotOf(asking), 2, 0), MascotOverlayArt::alertC));

    // The panel hidden: every mascot still, the permission's mark shown, nothing left on the clock.
    gate.setPanelVisible(false);
    host.app.queue.runPending();
    EXPECT_FALSE(painterOf(mascotOf(working))->property("animationsActive").toBool());
    frames();
    const QImage still = host.grab("mascot-overlays-still");
    EXPECT_TRUE(near(glyphCell(still, mascotOf(asking), 2, 0), MascotOverlayArt::alertC));
    EXPECT_TRUE(near(glyphCell(still, mascotOf(asking), 2, 4), MascotOverlayArt::alertC))
        << glyphCell(still, mascotOf(asking), 2, 4).name().toStdString() << " size "
        << mascotOf(asking)->width();
    // The celebration at t = 0: the first spark full, at cell (2, 2.5).
    const QColor spark = glyphCell(still, mascotOf(finished), 2, 2);
    EXPECT_GT(spark.redF(), 0.9);
    EXPECT_GT(spark.greenF(), 0.8);
}

TEST_F(MascotOverlayView, TheMenusPicturesAreRenderedFromARealMascotViewOnce) {
    MascotThumbnails thumbnails(&MascotThumbnails::renderMascotView);
    const QImage classic = thumbnails.image("rodar");
    const QImage starlight = thumbnails.image("rodar-starlight");
    const QImage pindle = thumbnails.image("pindle");
    for (const QImage* image : {&classic, &starlight, &pindle}) {
        ASSERT_FALSE(image->isNull());
        EXPECT_EQ(image->size(), QSize(36, 36));
        EXPECT_EQ(image->deviceIndependentSize(), QSizeF(18, 18));
    }
    // Each is a drawn creature on a transparent margin, and the two skins are two pictures.
    for (const QImage* image : {&classic, &starlight, &pindle}) {
        int opaque = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                opaque += image->pixelColor(x, y).alpha() == 255 ? 1 : 0;
        EXPECT_GT(opaque, 100) << "a creature, not a blank";
        EXPECT_EQ(image->pixelColor(0, 0).alpha(), 0) << "a transparent margin";
    }
    EXPECT_NE(classic.convertToFormat(QImage::Format_ARGB32),
              starlight.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(thumbnails.image("rodar").cacheKey(), classic.cacheKey());
    EXPECT_EQ(thumbnails.cachedCount(), 3U);
    QImage sheet(36 * 3 + 8, 36 + 4, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor("#202228"));
    QPainter painter(&sheet);
    int x = 2;
    for (const QImage* image : {&classic, &starlight, &pindle}) {
        QImage flat = *image;
        flat.setDevicePixelRatio(1);
        painter.drawImage(x, 2, flat);
        x += 38;
    }
    painter.end();
    sheet.save(
        QString::fromStdString((ViewTestHost::screenshotsFolder() / "mascot-thumbnails.png").string()));
}

} // namespace
} // namespace vidav::testing
