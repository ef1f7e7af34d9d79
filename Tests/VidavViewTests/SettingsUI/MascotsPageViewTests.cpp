// The Mascots page in a real settings window on the test display, over the real cast and the real mascot
// view: a fresh page's choices, the gallery's seats each holding a mascot of its species in every preview
// status, a creature clicked on its row's empty stretch becoming the single species with its checkmark and
// hint, the Vodav collection's one row with the rotation picker disabled, and "Advanced" with its rules,
// collapsed again on the next showing. Pictures of each state land in the screenshots folder.
#include "SettingsWindowViewFixture.h"
#include "Vidav/Qt/SettingsUI/QmlMascotsPage.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

class MascotsPageView : public testing::SettingsWindowView {
protected:
    MascotsPageView() { SettingsManager::registerDefaults(*settings); }

    bool openPage() {
        navigation.setRequestedPage(SettingsPage::mascots);
        return openAndShown() && until([&] { return model() != nullptr; });
    }
    QmlMascotsPage* model() const {
        QQuickItem* page = one("mascotsPage");
        return page ? qobject_cast<QmlMascotsPage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    QString boxShown(const char* picker) const {
        QQuickItem* box = one(QString(picker) + "Box");
        return box ? box->property("displayText").toString() : QString("<no %1>").arg(picker);
    }
    std::vector<QQuickItem*> creatureRows() const {
        return testing::itemsNamed(host.window()->contentItem(), "creatureRow-");
    }
    static std::string speciesOf(QQuickItem* row) {
        return row->objectName().mid(QString("creatureRow-").size()).toStdString();
    }
    void clickShown(QQuickItem* item) {
        scrollIntoView("mascotsPage", item);
        click(item);
    }
    /// Clicks `row`'s creature part in its empty stretch, right of the name and left of any checkmark.
    void clickStretch(QQuickItem* row) {
        scrollIntoView("mascotsPage", row);
        QQuickItem* control = one("creatureRowControl", row);
        ASSERT_NE(control, nullptr);
        const QPoint at = host.window()->mapToGlobal(
            control->mapToScene(QPointF(control->width() - 10, control->height() / 2)).toPoint());
        desktop.run("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                    " click 1");
    }
    void grab(const std::string& name) {
        drawnOnce();
        testing::grabAs(host.window(), name);
    }
};

TEST_F(MascotsPageView, AFreshPageShowsItsChoicesAndAGalleryOfSeatedMascotsInEachStatus) {
    ASSERT_TRUE(openPage());
    EXPECT_EQ(headerTitle(), "Mascots");
    EXPECT_EQ(one("mascotsSpeedText")->property("text").toString(), QString::fromUtf8("1.0\u00D7"));
    EXPECT_EQ(boxShown("mascotsCollection"), "Celestial");
    EXPECT_EQ(boxShown("mascotsRotation"), "Off");
    EXPECT_EQ(boxShown("mascotsMode"), "Per project");
    EXPECT_EQ(boxShown("mascotsIdle"), "Automatic");
    EXPECT_EQ(boxShown("mascotsDisplay"), "When nothing is running");
    EXPECT_TRUE(one("mascotsRotation")->isEnabled());
    EXPECT_EQ(one("mascotsSingleHint"), nullptr);
    EXPECT_EQ(one("mascotsRulesHint"), nullptr);
    EXPECT_EQ(one("creatureRulesSection"), nullptr) << "Advanced starts collapsed";
    EXPECT_EQ(settings->storedValue(CreatureCast::assignmentModeKey), std::nullopt);

    // One group, the active collection's, one seated mascot of its species per row; nothing is chosen.
    ASSERT_NE(one("galleryGroup-celestial"), nullptr);
    const std::vector<QQuickItem*> rows = creatureRows();
    ASSERT_EQ(rows.size(), cast.activeCollection().species.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(speciesOf(rows[i]), cast.activeCollection().species[i].id);
        QQuickItem* seat = one("gallerySeat", rows[i]);
        ASSERT_NE(seat, nullptr);
        EXPECT_EQ(seat->width(), 40);
        EXPECT_EQ(seat->height(), 36);
        QQuickItem* mascot = one("galleryMascot", seat);
        ASSERT_NE(mascot, nullptr);
        EXPECT_EQ(mascot->property("speciesOverride").toString().toStdString(), speciesOf(rows[i]));
        EXPECT_EQ(mascot->property("size").toReal(), 32);
        EXPECT_EQ(mascot->property("status").toString(), "working");
        QQuickItem* name = one("creatureName", rows[i]);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->property("text").toString().toStdString(), cast.activeCollection().species[i].name);
        // On this window's dark sheet the names are the primary text.
        const QColor ink = name->property("color").value<QColor>();
        EXPECT_NEAR(ink.redF(), VidavTheme::textPrimary.red, 0.01);
        EXPECT_EQ(one("creatureSelectedMark", rows[i]), nullptr);
    }

    struct Preview {
        const char* button;
        const char* status;
        const char* picture;
    };
    for (const Preview& preview :
         {Preview{"mascotsPreview-1", "idle", "settings-mascots-gallery-idle"},
          Preview{"mascotsPreview-2", "waiting", "settings-mascots-gallery-waiting"},
          Preview{"mascotsPreview-0", "working", "settings-mascots-gallery-working"}}) {
        clickShown(one(preview.button));
        ASSERT_TRUE(until([&] {
            QQuickItem* mascot = one("galleryMascot", creatureRows().front());
            return mascot && mascot->property("status").toString() == preview.status;
        })) << preview.status;
        scrollIntoView("mascotsPage", one("mascotsGallery"));
        grab(preview.picture);
    }
    EXPECT_EQ(settings->storedValue(CreatureCast::assignmentModeKey), std::nullopt)
        << "previews store nothing";
}

TEST_F(MascotsPageView, InSingleModeACreatureClickedOnItsRowBecomesTheOneMascot) {
    ASSERT_TRUE(openPage());
    model()->page().chooseMode("single");
    ASSERT_TRUE(until([&] { return one("mascotsSingleHint") != nullptr; }));
    EXPECT_EQ(one("mascotsSingleHint")->property("text").toString(), "Click a mascot to use it everywhere.");
    EXPECT_FALSE(one("mascotsRotation")->isEnabled()) << "nothing rotates in single mode";
    std::vector<QQuickItem*> rows = creatureRows();
    ASSERT_GE(rows.size(), 3U);
    EXPECT_NE(one("creatureSelectedMark", rows[0]), nullptr) << "the collection's first until one is chosen";

    const std::string third = speciesOf(rows[2]);
    clickStretch(rows[2]);
    ASSERT_TRUE(until([&] { return cast.singleSpeciesID() == third; }));
    ASSERT_TRUE(until([&] {
        rows = creatureRows();
        return one("creatureSelectedMark", rows[2]) != nullptr &&
               one("creatureSelectedMark", rows[0]) == nullptr;
    }));
    EXPECT_EQ(settings->string(CreatureCast::singleSpeciesKey), third);
    grab("settings-mascots-single");

    // The menagerie lists the five collections with one shared checkmark.
    model()->page().chooseCollection("menagerie");
    ASSERT_TRUE(until([&] { return one("galleryGroup-abyss") != nullptr; }));
    EXPECT_NE(one("mascotsCollectionDesc"), nullptr);
    EXPECT_EQ(creatureRows().size(), CreatureCast::menagerie().species.size());
    int marks = 0;
    for (QQuickItem* row : creatureRows())
        marks += one("creatureSelectedMark", row) != nullptr ? 1 : 0;
    EXPECT_EQ(marks, 1);
}

TEST_F(MascotsPageView, AVodavCollectionShowsItsOneRowAndDisablesTheRotation) {
    ASSERT_TRUE(openPage());
    model()->page().chooseCollection("rodar-starlight");
    ASSERT_TRUE(until([&] { return one("rodarRow-rodar-starlight") != nullptr; }));
    QQuickItem* vodav = one("rodarRow-rodar-starlight");
    EXPECT_EQ(one("creatureName", vodav)->property("text").toString(), "Starlight Vodav");
    EXPECT_EQ(one("creatureCollection", vodav)->property("text").toString(), "Vodav (Starlight)");
    QQuickItem* mascot = one("galleryMascot", vodav);
    ASSERT_NE(mascot, nullptr);
    EXPECT_TRUE(mascot->property("forceOriginal").toBool());
    EXPECT_EQ(mascot->property("rodarSkinOverride").toString(), "starlight");
    EXPECT_EQ(mascot->property("size").toReal(), 40);
    EXPECT_TRUE(creatureRows().empty());
    EXPECT_FALSE(one("mascotsRotation")->isEnabled());
    EXPECT_EQ(boxShown("mascotsCollection"), "Vodav (Starlight)");
    scrollIntoView("mascotsPage", one("mascotsGallery"));
    grab("settings-mascots-vodav-starlight");
}

TEST_F(MascotsPageView, AdvancedListsTheRulesAndIsCollapsedOnTheNextShowing) {
    ASSERT_TRUE(openPage());
    clickShown(one("mascotsAdvancedToggle"));
    ASSERT_TRUE(until([&] { return one("creatureRulesSection") != nullptr; }));
    EXPECT_NE(one("creatureRulesEmpty"), nullptr);
    EXPECT_EQ(one("mascotsAdvancedExplainer")->property("text").toString(),
              "A rule gives one session, pane, project or tool its own mascot.");

    // The folder chooser's answer, as the dialog hands it over, and an agent from the menu.
    EXPECT_TRUE(model()->addProjectFolder("file:///srv/site/.claude/worktrees/fix"));
    model()->addTool("codex");
    ASSERT_TRUE(until([&] { return one("creatureRuleRow-cli|codex") != nullptr; }));
    QQuickItem* project = one("creatureRuleRow-project|/srv/site");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(one("creatureRuleTitle", project)->property("text").toString(), "site");
    EXPECT_EQ(one("creatureRulesEmpty"), nullptr);
    EXPECT_EQ(one("mascotsRulesHint")->property("text").toString(),
              "2 mascot rules override this for their sessions — see Advanced below.");
    scrollIntoView("mascotsPage", one("creatureRulesSection"));
    grab("settings-mascots-advanced");

    // "Take turns" picked in the project row's picker: a rotation over the active collection at once.
    clickShown(one("creatureRuleAssignmentBox", project));
    ASSERT_TRUE(until([&] { return one("pickerOption-rotate") != nullptr; }));
    click(one("pickerOption-rotate"));
    ASSERT_TRUE(until([&] {
        const auto rule = cast.rule(CreatureRuleScope::project, "/srv/site");
        return rule && rule->assignment == CreatureRuleAssignment::rotate;
    }));
    EXPECT_EQ(cast.rule(CreatureRuleScope::project, "/srv/site")->pool, "active");
    EXPECT_EQ(cast.rule(CreatureRuleScope::project, "/srv/site")->speciesID, std::nullopt);
    ASSERT_TRUE(until([&] {
        QQuickItem* row = one("creatureRuleRow-project|/srv/site");
        QQuickItem* pool = row ? one("creatureRulePoolBox", row) : nullptr;
        return pool && pool->property("displayText").toString() == "Active collection";
    }));

    clickShown(one("creatureRuleRemove", one("creatureRuleRow-cli|codex")));
    ASSERT_TRUE(until([&] { return !cast.rule(CreatureRuleScope::cli, "codex").has_value(); }));
    ASSERT_TRUE(until([&] { return one("creatureRuleRow-cli|codex") == nullptr; }));

    // Another page and back: a new page, collapsed.
    navigation.setRequestedPage(SettingsPage::appearance);
    controller.show();
    ASSERT_TRUE(until([&] { return one("mascotsPage") == nullptr; }));
    navigation.setRequestedPage(SettingsPage::mascots);
    controller.show();
    ASSERT_TRUE(until([&] { return model() != nullptr; }));
    EXPECT_EQ(one("creatureRulesSection"), nullptr);
    EXPECT_TRUE(cast.rule(CreatureRuleScope::project, "/srv/site").has_value());
}

} // namespace
} // namespace vidav
