// The About page in a real settings window on the test display: a build without an updater or a version as a
// person sees it (the logo with its shadow, "Version 1.0 (0)", the disabled update controls and their
// footer), the shipped release notes and notices opened from their rows with the real pointer and closed with
// Return, and the export row asking where to save the zip.
#include "SettingsWindowViewFixture.h"
#include "TestSupport.h"
#include "Vidav/Diagnostics/DiagnosticsArchive.h"
#include "Vidav/Qt/SettingsUI/QmlAboutPage.h"
#include "Vidav/Qt/Support/DesktopLinks.h"
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"

#include <gtest/gtest.h>

#include <QColor>

namespace vidav {
namespace {

class AboutPageView : public testing::SettingsWindowView {
protected:
    AboutPageView() { controller.setUsageStatistics(&statistics); }
    ~AboutPageView() override {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setUsageStatistics(nullptr);
    }

    bool openAbout() {
        if (!openAndShown())
            return false;
        host.view()->select("about");
        return until([&] { return one("aboutPage") != nullptr; });
    }
    QmlAboutPage* model() const {
        QQuickItem* page = one("aboutPage");
        return page ? qobject_cast<QmlAboutPage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    std::string textOf(const QString& name) const {
        QQuickItem* item = one(name);
        return item ? item->property("text").toString().toStdString() : "<no " + name.toStdString() + ">";
    }
    void grab(const std::string& name) const {
        QTest::qWait(300);
        testing::grabAs(host.window(), name);
    }
    QQuickItem* openSheet() const {
        for (const char* name : {"releaseNotesSheet", "acknowledgmentsSheet"})
            for (QObject* sheet : host.window()->findChildren<QObject*>(name))
                if (sheet->property("opened").toBool())
                    return qobject_cast<QQuickItem*>(sheet->property("contentItem").value<QObject*>());
        return nullptr;
    }

    UsageStatistics statistics{{settings.get(), &queue, nullptr, {}, false}};
};

TEST_F(AboutPageView, ABuildWithoutUpdaterOrVersionShowsSoWithTheLogosShadow) {
    ASSERT_TRUE(openAbout());
    ASSERT_TRUE(until([&] { return model() && model()->notesState() == "present"; }))
        << "the shipped notes' Unreleased section";
    EXPECT_EQ(AppVersion::current(), "1.0");
    EXPECT_EQ(textOf("aboutVersion"), "Version 1.0 (0)");
    EXPECT_EQ(textOf("aboutProductName"), "Quillmere");
    QQuickItem* check = one("aboutCheckForUpdates");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isEnabled());
    QQuickItem* autoCheck = one("aboutAutoCheckSwitch");
    ASSERT_NE(autoCheck, nullptr);
    EXPECT_FALSE(autoCheck->isEnabled());
    EXPECT_FALSE(autoCheck->property("checked").toBool());
    EXPECT_EQ(textOf("aboutUpdatesFooter"), "This build cannot check for updates.");
    EXPECT_EQ(one("aboutWhatsNew"), nullptr) << "version 1.0 has no what's-new entry";
    EXPECT_NE(one("aboutReleaseNotes"), nullptr);
    EXPECT_EQ(one("aboutReleaseNotesPlain"), nullptr);

    // The shadow: below the logo's foot the ground is darker than beside the logo, and it fades out.
    QQuickItem* logo = one("aboutLogo");
    ASSERT_NE(logo, nullptr);
    drawnOnce();
    const QImage shot = testing::grabAs(host.window(), "about-page");
    const qreal scale = shot.width() / host.window()->width();
    const QPointF corner = logo->mapToScene(QPointF(0, 0));
    const qreal margin = (logo->width() - 100) / 2;
    const auto lightness = [&](qreal x, qreal y) {
        return QColor(shot.pixel(int((corner.x() + x) * scale), int((corner.y() + y) * scale))).lightnessF();
    };
    const qreal foot = margin + 100;
    const qreal ground = lightness(-30, foot + 3);
    EXPECT_LT(lightness(margin + 50, foot + 3), ground - 0.005) << "a shadow under the logo's foot";
    EXPECT_LT(lightness(margin + 50, foot + 3), lightness(margin + 50, foot + 12)) << "that fades downwards";
    EXPECT_NEAR(lightness(margin + 50, logo->height() + 3), ground, 0.002) << "and is gone past the item";

    scrollIntoView("aboutPage", one("aboutAcknowledgments"));
    grab("about-page-lower");
}

TEST_F(AboutPageView, TheNotesAndNoticesOpenInSheetsThatReturnCloses) {
    ASSERT_TRUE(openAbout());
    ASSERT_TRUE(until([&] { return one("aboutReleaseNotes") != nullptr; }));
    scrollIntoView("aboutPage", one("aboutReleaseNotes"));
    click(one("aboutReleaseNotes"));
    ASSERT_TRUE(until([&] { return openSheet() != nullptr; }));
    QQuickItem* sheet = openSheet();
    ASSERT_TRUE(until([&] { return !testing::itemsNamed(sheet, "legalBlockText").empty(); }));
    drawnOnce();
    const auto notesTexts = testing::itemsNamed(sheet, "legalBlockText");
    EXPECT_EQ(notesTexts.front()->property("text").toString().toStdString(), "[Unreleased]")
        << "the section's header as its first heading";
    EXPECT_TRUE(notesTexts[2]->property("text").toString().contains("<b>About</b>"))
        << "bold inside a list item";
    grab("about-release-notes-sheet");
    desktop.run("xdotool key Return");
    ASSERT_TRUE(until([&] { return openSheet() == nullptr; }));

    scrollIntoView("aboutPage", one("aboutAcknowledgments"));
    click(one("aboutAcknowledgments"));
    ASSERT_TRUE(until([&] { return openSheet() != nullptr; }));
    sheet = openSheet();
    EXPECT_EQ(one("sheetFootnote", sheet)->property("text").toString().toStdString(),
              L10n::shared()["about_attribution"]);
    ASSERT_TRUE(until([&] { return !testing::itemsNamed(sheet, "legalBlockText").empty(); }));
    bool namesGeist = false;
    for (QQuickItem* text : testing::itemsNamed(sheet, "legalBlockText"))
        namesGeist = namesGeist || text->property("text").toString() == "Geist";
    EXPECT_TRUE(namesGeist);
    grab("about-acknowledgments-sheet");
    desktop.run("xdotool key Return");
    ASSERT_TRUE(until([&] { return openSheet() == nullptr; }));
}

TEST_F(AboutPageView, TheExportRowAsksWhereToSaveTheZip) {
    // The export reads a home of the test's own.
    testing::TemporaryDirectory folder{"about-export"};
    std::filesystem::create_directories(folder.path() / "Desktop");
    auto diagnostics = std::make_unique<QmlDiagnosticsExport>(
        FileReveal([](const QString&, std::function<void(bool)> done) { done(true); }, [](const QString&) {}),
        [&folder](TimePoint now) {
            DiagnosticsSources sources;
            sources.home = folder.path().string();
            sources.now = now;
            sources.timeStamp = DiagnosticsArchive::timeStamp(now);
            sources.osReleaseFile = folder.path() / "none";
            return sources;
        });
    QmlDiagnosticsExport* exporter = diagnostics.get();
    QmlAboutPage model(AboutPage::Services{l10n, *settings, "1.0", "0"}, std::move(diagnostics));
    testing::ViewTestHost view;
    ASSERT_NE(view.show("import QtQuick\nimport Vidav\nAboutPage { anchors.fill: parent }",
                        {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}, {640, 640},
                        QColor(30, 30, 30)),
              nullptr);
    QQuickItem* page = view.drawnItem("aboutPage");
    page->setProperty("contentY",
                      std::max<qreal>(0, page->property("contentHeight").toReal() - page->height()));
    view.click(view.drawnItem("aboutExportDiagnostics"));
    ASSERT_TRUE(
        view.pumpUntil([&] { return exporter->proposedName().startsWith("Quillmere-Diagnostics-"); }));
    EXPECT_EQ(exporter->folder().toLocalFile().toStdString(), (folder.path() / "Desktop").string());
    view.grab("about-export-dialog");
    exporter->cancel();
    view.close();
}

TEST_F(AboutPageView, TheExportRowSaysWhereTheZipWasSaved) {
    // No file manager shows the zip here: the row itself says where it went.
    testing::TemporaryDirectory folder{"about-export"};
    std::filesystem::create_directories(folder.path() / "Desktop");
    auto diagnostics = std::make_unique<QmlDiagnosticsExport>(
        FileReveal([](const QString&, std::function<void(bool)> done) { done(false); },
                   [](const QString&) {}),
        [&folder](TimePoint now) {
            DiagnosticsSources sources;
            sources.home = folder.path().string();
            sources.now = now;
            sources.timeStamp = DiagnosticsArchive::timeStamp(now);
            sources.osReleaseFile = folder.path() / "none";
            return sources;
        });
    QmlDiagnosticsExport* exporter = diagnostics.get();
    QmlAboutPage model(AboutPage::Services{l10n, *settings, "1.0", "0"}, std::move(diagnostics));
    testing::ViewTestHost view;
    ASSERT_NE(view.show("import QtQuick\nimport Vidav\nAboutPage { anchors.fill: parent }",
                        {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}, {640, 640},
                        QColor(30, 30, 30)),
              nullptr);
    QQuickItem* page = view.drawnItem("aboutPage");
    page->setProperty("contentY",
                      std::max<qreal>(0, page->property("contentHeight").toReal() - page->height()));
    const auto saved = [&]() -> QQuickItem* {
        QQuickItem* line = view.drawnItem("aboutDiagnosticsSaved");
        return line != nullptr && line->isVisible() ? line : nullptr;
    };
    EXPECT_EQ(saved(), nullptr) << "nothing said before an export";
    view.click(view.drawnItem("aboutExportDiagnostics"));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(view.pumpUntil([&] {
        field = view.drawnItem("fileNameTextField");
        return field != nullptr && field->isVisible() && field->hasActiveFocus();
    }));
    const std::filesystem::path written = folder.path() / "Desktop" / exporter->proposedName().toStdString();
    desktop.run("xdotool key Return");
    ASSERT_TRUE(view.pumpUntil([&] { return saved() != nullptr; }));
    EXPECT_TRUE(std::filesystem::exists(written)) << written;
    EXPECT_EQ(saved()->property("text").toString().toStdString(), "Saved to " + written.string());
    page->setProperty("contentY",
                      std::max<qreal>(0, page->property("contentHeight").toReal() - page->height()));
    view.grab("about-export-saved");
    view.close();
}

TEST_F(AboutPageView, HelpRowsClickedOpenTheirEncodedLinksAndQuitAsksTheApplicationToEnd) {
    // A build given its five addresses, with a page built over them as the view builds its own.
    std::vector<std::string> opened;
    DesktopLinks::setOpener([&](const QString& url) { opened.push_back(url.toStdString()); });
    int quits = 0;
    AboutPage::Services services{l10n, *settings, "1.3.1", "42"};
    services.addresses = {"https://quillmere.example", "", "https://github.com/q/q/discussions",
                          "https://github.com/q/q/issues/new", "mailto:help@quillmere.example"};
    services.openURL = [](const std::string& url) { (void)DesktopLinks::open(QString::fromStdString(url)); };
    services.quit = [&] { ++quits; };
    QmlAboutPage model(std::move(services), nullptr);
    testing::ViewTestHost view;
    ASSERT_NE(view.show("import QtQuick\nimport Vidav\nAboutPage { anchors.fill: parent }",
                        {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}, {640, 640},
                        QColor(30, 30, 30)),
              nullptr);
    QQuickItem* bug = view.drawnItem("aboutHelp_bugReport");
    QQuickItem* feedback = view.drawnItem("aboutHelp_feedback");
    ASSERT_NE(bug, nullptr);
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(view.drawnItem("aboutHelp_creator"), nullptr) << "a row without its address is left out";
    QQuickItem* page = view.drawnItem("aboutPage");
    const auto scrollTo = [page](QQuickItem* item) {
        const qreal most = std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
        const qreal at = item->mapToItem(page, QPointF(0, 0)).y() + page->property("contentY").toReal() - 40;
        page->setProperty("contentY", std::clamp<qreal>(at, 0, most));
    };
    scrollTo(view.drawnItem("aboutHelp_website"));
    view.grab("about-help-rows");
    view.click(bug);
    ASSERT_TRUE(view.pumpUntil([&] { return opened.size() == 1; }));
    view.click(feedback);
    ASSERT_TRUE(view.pumpUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "https://github.com/q/q/issues/new?template=bug_report.yml&version=1.3.1%20(42)",
                          "mailto:help@quillmere.example?subject=Quillmere%201.3.1%20(42)%20feedback"}));
    QQuickItem* quit = view.drawnItem("aboutQuit");
    scrollTo(quit);
    view.grab("about-quit-row");
    view.click(quit);
    ASSERT_TRUE(view.pumpUntil([&] { return quits == 1; }));
    DesktopLinks::setOpener({});
    view.close();
}

} // namespace
} // namespace vidav
