// The Appearance page in a real settings window on the test display: the density strip draws the real panel
// over the sample state on the user's desktop picture (set through the real gsettings over a keyfile store),
// "Clean" clicked with the real pointer reaches the store, the strip and a real panel over the application's
// own state at once; the sample card follows the card switches; custom height shows its row. Each state is
// written to the screenshots folder.
#include "SettingsWindowViewFixture.h"
#include "TestSupport.h"
#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/Qt/SettingsUI/NotchPreviewWallpaper.h"
#include "Vidav/Qt/SettingsUI/QmlAppearancePage.h"
#include "Vidav/SettingsUI/PillDensityFixture.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

class AppearancePageView : public testing::SettingsWindowView {
protected:
    AppearancePageView() {
        controller.setReduceMotion(&reduceMotion);
        // The desktop's picture: a dark green band over a purple one, in a keyfile store of the test's own.
        const std::filesystem::path config = pictures.path() / "config";
        std::filesystem::create_directories(config);
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        QImage picture(1200, 800, QImage::Format_RGB32);
        picture.fill(QColor(120, 40, 160));
        QPainter(&picture).fillRect(0, 0, 1200, 300, QColor(20, 110, 70));
        const std::string path = (pictures.path() / "desk top.png").string();
        picture.save(QString::fromStdString(path));
        const CapturedRun set =
            runCaptured({"/usr/bin/gsettings",
                         {"set", "org.gnome.desktop.background", "picture-uri", "file://" + path},
                         environmentWith("", {})},
                        10);
        EXPECT_EQ(set.status, 0) << set.standardError;
    }
    ~AppearancePageView() override {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setReduceMotion(nullptr);
    }

    QmlAppearancePage* model() const {
        QQuickItem* page = one("appearancePage");
        return page ? qobject_cast<QmlAppearancePage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    bool openOnAppearance() {
        if (!openAndShown())
            return false;
        host.view()->select("appearance");
        return until([&] { return one("appearancePage") != nullptr && model() != nullptr; });
    }
    /// `until`, with the panel's timed steps (the curtain of a density change) run as their time comes.
    bool timed(const std::function<bool()>& condition) {
        return until([&] {
            queue.advance(std::chrono::milliseconds(50));
            return condition();
        });
    }
    /// Scrolls the page until `item` is in its window.
    void show(QQuickItem* item) { scrollIntoView("appearancePage", item); }
    /// The visible texts under `item`, top to bottom and left to right.
    std::vector<std::string> texts(QQuickItem* item) const {
        std::vector<std::pair<QPointF, std::string>> found;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* each) {
            if (!each->isVisible() || each->opacity() == 0)
                return;
            if (each->inherits("QQuickText")) {
                const QString text = each->property("text").toString();
                if (!text.isEmpty() && each->width() > 0)
                    found.emplace_back(each->mapToScene(QPointF(0, 0)), text.toStdString());
            }
            for (QQuickItem* child : each->childItems())
                walk(child);
        };
        walk(item);
        std::ranges::sort(found, [](const auto& a, const auto& b) {
            return std::pair(std::round(a.first.y() / 4), a.first.x()) <
                   std::pair(std::round(b.first.y() / 4), b.first.x());
        });
        std::vector<std::string> shown;
        for (const auto& [at, text] : found)
            shown.push_back(text);
        return shown;
    }
    bool contains(const std::vector<std::string>& all, const std::string& text) const {
        return std::ranges::find(all, text) != all.end();
    }
    QImage grab(const std::string& name) const {
        QTest::qWait(400);
        return testing::grabAs(host.window(), name);
    }
    /// The width of a choice card's border: 2 on the selected one.
    int borderOf(QQuickItem* card) const {
        auto* border = card->property("border").value<QObject*>();
        return border ? border->property("width").toInt() : -1;
    }
    QRgb pixelAt(const QImage& shot, QQuickItem* item, QPointF at) const {
        const QPointF scene = item->mapToScene(at) * shot.devicePixelRatio();
        return shot.pixel(scene.toPoint());
    }

    testing::TemporaryDirectory pictures{"vidav-appearance"};
    testing::ScopedVariable backend{"GSETTINGS_BACKEND"};
    testing::ScopedVariable configHome{"XDG_CONFIG_HOME"};
    ReduceMotionSetting reduceMotion;
};

TEST_F(AppearancePageView, TheStripDrawsTheRealPanelOverTheDesktopPictureAndCleanReachesEveryPanel) {
    testing::AppStateFixture app;
    ASSERT_TRUE(openOnAppearance());
    EXPECT_EQ(host.window()->title(), "Appearance");
    QQuickItem* strip = one("densityStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 88);
    auto* wallpaper = qobject_cast<NotchPreviewWallpaper*>(one("densityWallpaper"));
    ASSERT_NE(wallpaper, nullptr);
    ASSERT_TRUE(until([&] { return wallpaper->showsPicture(); }));

    // The real panel over the sample state, detailed on a screen without a notch: the session's name, its
    // tool and what it works on, and the count of the sessions.
    const std::vector<std::string> detailedTexts{"my-project", "Edit", "auth.ts", "3"};
    ASSERT_TRUE(until([&] { return texts(strip) == detailedTexts; }))
        << ::testing::PrintToString(texts(strip));
    QQuickItem* clean = one("densityClean");
    QQuickItem* detailed = one("densityDetailed");
    ASSERT_NE(clean, nullptr);
    ASSERT_NE(detailed, nullptr);
    EXPECT_TRUE(until([&] { return borderOf(detailed) == 2; }));
    EXPECT_EQ(one("densityCleanTitle")->property("text").toString(), "Clean");

    // The miniature's mascots are drawn, yet its sample sessions take no seat in the user's books.
    for (const char* book : {CreatureCast::assignmentsKey, CreatureCast::projectAssignmentsKey})
        for (const PillDensityFixture::Sample& sample : PillDensityFixture::samples)
            EXPECT_EQ(settings->string(book).value_or("").find(sample.id), std::string::npos)
                << book << ": " << settings->string(book).value_or("");

    // The picture's top band shows at the strip's edge, beside the panel: looked at until it does, as the
    // picture is read and drawn in its own time.
    QRgb edge = 0;
    const auto showsTheBand = [&] {
        edge = pixelAt(testing::grabAs(host.window(), "appearance-detailed"), strip, QPointF(8, 44));
        return std::abs(qGreen(edge) - 110) <= 12 && std::abs(qRed(edge) - 20) <= 12;
    };
    EXPECT_TRUE(until(showsTheBand));
    EXPECT_NEAR(qGreen(edge), 110, 12);
    EXPECT_NEAR(qRed(edge), 20, 12);

    // A real panel over the application's own state hears the choice too.
    ConversationPreviewCenter wells({queue, *settings, VidavClock::system(),
                                     [] { return ConversationPreviewCenter::Point{}; },
                                     [] { return false; }});
    app.state->handleEvent(testing::parseHookEvent(JSONValue{{"hook_event_name", "SessionStart"},
                                                             {"session_id", "real"},
                                                             {"cwd", "/tmp"},
                                                             {"source", "startup"}}));
    app.state->handleEvent(testing::parseHookEvent(
        JSONValue{{"hook_event_name", "UserPromptSubmit"}, {"session_id", "real"}, {"prompt", "go"}}));
    app.queue.runPending();
    QmlPanelView::Setup screen;
    screen.notchHeight = 32;
    screen.notchW = 200;
    screen.screenWidth = 1440;
    QmlPanelView realPanel(app.state->panel(), queue, *settings, l10n, wells, screen);
    EXPECT_TRUE(realPanel.showToolStatus());

    show(clean);
    click(clean);
    ASSERT_TRUE(until([&] { return settings->boolean("showToolStatus") == false; }));
    EXPECT_TRUE(timed([&] { return !realPanel.showToolStatus(); }));
    // Clean: the mascot and the count alone.
    ASSERT_TRUE(timed([&] { return texts(strip) == std::vector<std::string>{"3"}; }))
        << ::testing::PrintToString(texts(strip));
    // Both borders animate to their widths, and need not settle on the same turn.
    EXPECT_TRUE(until([&] { return borderOf(clean) == 2; }));
    EXPECT_TRUE(until([&] { return borderOf(detailed) == 1; }));
    grab("appearance-clean");

    // The width a slider stores widens the real panel at once, with no change of its state to carry it.
    const double narrow = realPanel.panelWidth();
    model()->moveWidthScale(150);
    EXPECT_TRUE(timed([&] { return realPanel.panelWidth() > narrow + 50; })) << narrow;

    // The selected card clicked again stores the same choice and changes nothing.
    int writes = 0;
    settings->observeKey("showToolStatus", [&] { ++writes; });
    click(clean);
    ASSERT_TRUE(until([&] { return writes == 1; }));
    EXPECT_EQ(settings->boolean("showToolStatus"), false);
    EXPECT_EQ(borderOf(clean), 2);
}

TEST_F(AppearancePageView, TheSampleCardFollowsTheCardSwitchesAndCustomHeightShowsItsRow) {
    ASSERT_TRUE(openOnAppearance());
    QQuickItem* preview = one("appearancePreview");
    ASSERT_NE(preview, nullptr);
    show(preview);
    const std::vector<std::string> shown = texts(preview);
    for (const char* text :
         {"my-project", "WORKING", "OPUS", "3m", "2 SUBAGENTS · 1/2 COMPLETED", "Edit src/auth.ts"})
        EXPECT_TRUE(contains(shown, text)) << text << " in " << ::testing::PrintToString(shown);
    EXPECT_NE(one("previewDotsUnder"), nullptr);
    EXPECT_EQ(one("previewReply")->property("lineCount").toInt(), 1);
    const double toolHeight = one("previewTool")->height();
    const int titleSize = one("previewTitle")->property("font").value<QFont>().pixelSize();
    const int chipSize = one("previewChip")->property("font").value<QFont>().pixelSize();

    // Reduce motion: every change shows at once.
    reduceMotion.setReduceMotion(true);
    QQuickItem* under = one("appearanceSwitch-subDotsUnderCreature");
    ASSERT_NE(under, nullptr);
    show(under);
    click(under);
    ASSERT_TRUE(until([&] { return settings->boolean("subDotsUnderCreature") == false; }));
    EXPECT_TRUE(until([&] { return one("previewDotsUnder") == nullptr; }));
    EXPECT_EQ(testing::itemsNamed(one("previewRail"), "previewDotLive").size(), 1u);
    settings->setValue("aiMessageLines", 0);
    settings->setValue("contentFontSize", 13);
    settings->setValue("showModelTag", false);
    ASSERT_TRUE(until([&] { return one("previewReply")->property("lineCount").toInt() > 1; }));
    EXPECT_GT(one("previewTool")->height(), toolHeight);
    EXPECT_EQ(one("previewTool")->property("lineCount").toInt(), 1);
    EXPECT_EQ(one("previewTitle")->property("font").value<QFont>().pixelSize(), titleSize);
    EXPECT_EQ(one("previewChip")->property("font").value<QFont>().pixelSize(), chipSize);
    EXPECT_EQ(one("previewModelTag"), nullptr);
    grab("appearance-sample-card");

    // Custom height: its readout and slider show under the picker.
    EXPECT_EQ(one("customHeightRow"), nullptr);
    model()->chooseHeightMode(2);
    ASSERT_TRUE(until([&] { return one("customHeightRow") != nullptr; }));
    EXPECT_EQ(settings->string("notchHeightMode"), "custom");
    EXPECT_EQ(one("customHeightValue")->property("text").toString(), "37 pt");
    show(one("customHeightSlider"));
    show(one("appearanceRow-showModelTag"));
    grab("appearance-custom-height");
}

} // namespace
} // namespace vidav
