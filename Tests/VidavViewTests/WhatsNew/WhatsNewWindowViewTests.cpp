// The what's-new window in a real desk window on the test display with a window manager: the disclosure
// entry's card with its switch and notes (a PNG of each), "Got it" clicked with the real pointer, Escape and
// the window manager's close each recording the disclosure once, the switch turning the statistics off at
// once, and the release-notes sheet opened from the card.
#include "ViewTestHost.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Onboarding/QtDeskWindowHost.h"
#include "Vidav/Qt/WhatsNew/QmlWhatsNewCard.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "Vidav/WhatsNew/WhatsNewWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

class WhatsNewWindowView : public ::testing::Test {
protected:
    WhatsNewWindowView() {
        L10n::shared().setLanguage("en");
        desktop.startWindowManager();
        controller.setLinks({&settings, [] { return true; }, [](std::function<void()> task) { task(); },
                             &view.app.queue, [this] { return notes; },
                             [this](const std::string& title) {
                                 if (QQuickWindow* window = deskHost.window())
                                     window->setTitle(QString::fromStdString(title));
                             }});
    }

    bool showEntry(std::string_view version) {
        bool loaded = false;
        controller.loadReleaseNotes([&] { loaded = true; });
        if (!view.pumpUntil([&] { return loaded; }))
            return false;
        controller.show(*WhatsNewCatalog::shipped().entry(version));
        return view.pumpUntil([&] {
            return deskHost.window() != nullptr && deskHost.window()->isExposed() &&
                   deskHost.window()->isActive();
        });
    }
    QQuickItem* named(const QString& name) const {
        if (!deskHost.content())
            return nullptr;
        for (QQuickItem* item : deskHost.content()->findChildren<QQuickItem*>(name))
            if (item->isVisible())
                return item;
        return nullptr;
    }
    void clickItem(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        const QPoint centre = deskHost.window()->mapToGlobal(
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        desktop.run("xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) +
                    " click 1");
    }
    bool closedAndSettled() {
        return view.pumpUntil([&] {
            view.app.queue.runPending();
            return deskHost.window() == nullptr && !controller.hasWindow();
        });
    }
    QImage grab(const std::string& name) {
        QTest::qWait(300);
        QImage image = deskHost.window()->grabWindow();
        std::filesystem::create_directories(ViewTestHost::screenshotsFolder());
        image.save(QString::fromStdString((ViewTestHost::screenshotsFolder() / (name + ".png")).string()));
        return image;
    }
    std::optional<JSONValue> seen() const {
        return settings.storedValue(std::string(WhatsNewLaunch::disclosureSeenKey));
    }

    XvfbDisplay& desktop = viewTestDisplay();
    ViewTestHost view;
    InMemorySettingsBackend settings;
    UsageStatistics statistics{{&settings, &view.app.queue, nullptr, {}, false}};
    std::optional<std::string> notes = "## [Unreleased]\n\n### New\n- **Vodav** is here.\n- A `code` span.";
    WhatsNewWindowController controller;
    QtDeskWindowHost deskHost{
        view.engine, controller, view.app.queue, [this] {
            auto model = std::make_unique<QmlWhatsNewCard>(controller, &statistics, L10n::shared());
            QVariantMap properties{{"model", QVariant::fromValue(static_cast<QObject*>(model.get()))}};
            DeskWindowContent content{"import Vidav\nWhatsNewWindowContent {}", properties, {}};
            content.owned.push_back(std::move(model));
            return content;
        }};
};

TEST_F(WhatsNewWindowView, TheDisclosureCardIsSeenOnceGotItIsClicked) {
    statistics.setEnabled(true);
    ASSERT_TRUE(showEntry("1.3.1"));
    EXPECT_EQ(deskHost.window()->title().toStdString().rfind("What's new in Quillmere 1.3.1", 0), 0u);
    ASSERT_NE(named("whatsNewUsageSwitch"), nullptr);
    ASSERT_NE(named("whatsNewReleaseNotes"), nullptr);
    ASSERT_TRUE(view.pumpUntil([&] { return deskHost.window()->height() > 360; }))
        << "the window follows the card's height";
    grab("whats-new-disclosure");

    clickItem(named("whatsNewUsageSwitch"));
    ASSERT_TRUE(view.pumpUntil([&] { return !statistics.isEnabled(); })) << "off at once";
    EXPECT_FALSE(seen()) << "turning it off is no close";

    clickItem(named("whatsNewReleaseNotes"));
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(view.pumpUntil([&] {
        for (QObject* each : deskHost.window()->findChildren<QObject*>("releaseNotesSheet"))
            if (each->property("opened").toBool())
                sheet = qobject_cast<QQuickItem*>(each->property("contentItem").value<QObject*>());
        return sheet != nullptr;
    }));
    grab("whats-new-release-notes");
    desktop.run("xdotool key Return");
    ASSERT_TRUE(view.pumpUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(controller.hasWindow()) << "Return closed the sheet, not the window";

    clickItem(named("whatsNewDone"));
    ASSERT_TRUE(closedAndSettled());
    EXPECT_EQ(seen(), JSONValue(true));
}

TEST_F(WhatsNewWindowView, EscapeAndTheCloseButtonAreOrdinaryClosesAndTheOldEntryRecordsNothing) {
    notes.reset();
    ASSERT_TRUE(showEntry("1.2"));
    EXPECT_EQ(named("whatsNewUsageSwitch"), nullptr);
    EXPECT_EQ(named("whatsNewReleaseNotes"), nullptr) << "no notes: only \"Got it\"";
    ASSERT_NE(named("whatsNewDone"), nullptr);
    grab("whats-new-without-switch");
    desktop.run("xdotool key Escape");
    ASSERT_TRUE(closedAndSettled());
    EXPECT_FALSE(seen());

    ASSERT_TRUE(showEntry("1.3"));
    desktop.run("xdotool key Escape");
    ASSERT_TRUE(closedAndSettled());
    EXPECT_EQ(seen(), JSONValue(true));

    settings.removeValue(std::string(WhatsNewLaunch::disclosureSeenKey));
    ASSERT_TRUE(showEntry("1.3.1"));
    // The window manager's close button, as a person closes the window.
    desktop.run("wmctrl -c 'Quillmere 1.3.1'");
    ASSERT_TRUE(closedAndSettled());
    EXPECT_EQ(seen(), JSONValue(true));
}

} // namespace
} // namespace vidav::testing
