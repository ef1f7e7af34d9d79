// The chip row's decisions: the density step chosen over measured widths, the items and their order under the
// chip settings, every chip's texts, lamp, enabled and selected states in English and German, and, over a
// real state moved by hook payloads, what each tap writes, the hover keys and priority focus on the list.
#include "Vidav/SessionList/ChipRow.h"
#include "Vidav/SessionList/SessionListController.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include "../Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

Ids idsOf(const std::vector<Chip>& chips) {
    Ids ids;
    for (const Chip& chip : chips)
        ids.push_back(chip.id);
    return ids;
}

const Chip& chipOf(const std::vector<Chip>& chips, const std::string& id) {
    for (const Chip& chip : chips)
        if (chip.id == id)
            return chip;
    throw std::runtime_error("no chip " + id);
}

class ChipRowTests : public ::testing::Test {
protected:
    void SetUp() override { L10n::shared().setLanguage("en"); }
    void TearDown() override { L10n::shared().setLanguage("system"); }

    std::vector<Chip> row(const ChipRowInputs& inputs) const {
        return ChipRow::chips(inputs, L10n::shared());
    }
};

TEST(ChipRowRungTests, TheFirstStepWhoseRowFitsWinsElseTheTightest) {
    const std::vector<double> widths{300, 280, 262};
    struct Case {
        double available;
        std::size_t rung;
    };
    for (const Case c : {Case{500, 0}, Case{300, 0}, Case{299.5, 1}, Case{280, 1}, Case{270, 2}, Case{262, 2},
                         Case{100, 2}, Case{0, 2}})
        EXPECT_EQ(ChipRowRung::choose(widths, c.available), c.rung) << c.available;
    // Widths not measured yet: the tightest.
    EXPECT_EQ(ChipRowRung::choose({}, 1000), 2u);
    EXPECT_EQ(ChipRowRung::rungs[0].tracking(), 0.09 * 11);
    EXPECT_EQ(ChipRowRung::rungs[2].tracking(), 0);
}

TEST_F(ChipRowTests, DefaultsShowEveryChipAndTheArchivedButtonOnlyWithAnArchivedCard) {
    ChipRowInputs inputs;
    EXPECT_EQ(idsOf(row(inputs)), (Ids{"needsYou", "working", "pending", "idle", "done", "parked"}));
    inputs.archivedCount = 1;
    EXPECT_EQ(idsOf(row(inputs)),
              (Ids{"needsYou", "working", "pending", "idle", "done", "parked", "archived"}));

    // Every chip at count 0 stays, a shown bucket with a grey ring and no glow.
    for (const Chip& chip : row(inputs)) {
        if (chip.kind == ChipKind::archived) {
            EXPECT_FALSE(chip.lamp.shown);
            continue;
        }
        EXPECT_TRUE(chip.lamp.shown) << chip.id;
        EXPECT_FALSE(chip.lamp.lit) << chip.id;
        EXPECT_EQ(chip.lamp.ring, VidavTheme::restStroke) << chip.id;
        EXPECT_FALSE(chip.lamp.fill || chip.lamp.glow) << chip.id;
    }

    // A chip switched off in settings leaves the row; Working has no such setting.
    inputs.filters.chipPending = false;
    inputs.filters.chipDone = false;
    inputs.filters.chipParked = false;
    EXPECT_EQ(idsOf(row(inputs)), (Ids{"needsYou", "working", "idle", "archived"}));
}

TEST_F(ChipRowTests, BucketChipsSayWhatTheirTapDoesAndLightOnlyWhileShownWithSessions) {
    ChipRowInputs inputs;
    inputs.counts = {3, 2, 1, 4};
    inputs.filters.hideDone = true;
    const auto chips = row(inputs);

    const Chip& working = chipOf(chips, "working");
    EXPECT_EQ(working.prefix, "WORKING ");
    EXPECT_EQ(working.countText, "3");
    EXPECT_EQ(working.help, "Hide working sessions");
    EXPECT_EQ(working.tooltip, "The agent is working\nHide working sessions");
    EXPECT_EQ(working.accessibleLabel, "Working. The agent is working");
    EXPECT_EQ(working.accessibleHint, working.help);
    EXPECT_TRUE(working.on && working.selected && working.enabled);
    // Working is a filled dot with a bright glow; the others a coloured ring with their hue's own glow.
    EXPECT_EQ(working.lamp,
              (ChipLamp{true, true, VidavTheme::working, std::nullopt, VidavTheme::working.withAlpha(0.8)}));
    EXPECT_EQ(chipOf(chips, "pending").lamp,
              (ChipLamp{true, true, std::nullopt, VidavTheme::pending, VidavTheme::pending}));
    EXPECT_EQ(chipOf(chips, "idle").prefix, "BACKLOG ");

    const Chip& done = chipOf(chips, "done");
    EXPECT_EQ(done.help, "Show done sessions");
    EXPECT_EQ(done.tooltip, "Show done sessions");
    EXPECT_EQ(done.accessibleLabel, "Done");
    EXPECT_EQ(done.countText, "4") << "a hidden bucket still counts";
    EXPECT_FALSE(done.on || done.selected);
    EXPECT_TRUE(done.enabled);
    EXPECT_FALSE(done.lamp.shown) << "a hidden bucket has no lamp";

    // The label brightens under the pointer.
    EXPECT_EQ(working.labelColor, VidavTheme::textTertiary);
    inputs.hovered = {"Working"};
    EXPECT_EQ(chipOf(row(inputs), "working").labelColor, VidavTheme::textPrimary);
}

TEST_F(ChipRowTests, TheNeedsYouChipSplitsItsTemplateAtTheFirstPlaceholder) {
    struct Case {
        std::string textTemplate;
        ChipRow::NeedsYouText text;
    };
    for (const Case& c :
         {Case{"Needs you %@", {"Needs you ", "3", ""}}, Case{"Sıra sende: %@", {"Sıra sende: ", "3", ""}},
          Case{"%@ wait on you", {"", "3", " wait on you"}}, Case{"%@ of %@", {"", "3", " of %@"}},
          Case{"Needs you", {"Needs you", "3", ""}}, Case{"", {"", "3", ""}}})
        EXPECT_EQ(ChipRow::needsYouText(3, c.textTemplate), c.text) << c.textTemplate;

    ChipRowInputs inputs;
    inputs.needsYouCount = 3;
    const Chip english = chipOf(row(inputs), "needsYou");
    EXPECT_EQ(english.prefix + english.countText + english.suffix, "NEEDS YOU 3");
    EXPECT_EQ(english.accessibleLabel, "Needs you 3") << "spoken as written";
    EXPECT_EQ(english.help, "Flash the NEEDS YOU zone");
    EXPECT_EQ(english.tooltip, english.help);
    EXPECT_TRUE(english.hoverKey.empty());
    EXPECT_FALSE(english.selected);
    EXPECT_EQ(english.lamp, (ChipLamp{true, true, VidavTheme::needsYou, std::nullopt,
                                      VidavTheme::needsYou.withAlpha(0.8)}));
    inputs.needsYouCount = 0;
    EXPECT_FALSE(chipOf(row(inputs), "needsYou").lamp.lit);

    L10n::shared().setLanguage("de");
    inputs.needsYouCount = 3;
    const Chip german = chipOf(row(inputs), "needsYou");
    EXPECT_EQ(german.prefix + german.countText + german.suffix, "BRAUCHT DICH 3");
    EXPECT_EQ(german.accessibleLabel, "Braucht dich 3");
    EXPECT_EQ(chipOf(row(inputs), "done").prefix, "ERLEDIGT ");
}

TEST_F(ChipRowTests, ThePriorityChipIsFocusedOnlyWithAMarkedCardAndDisabledWithout) {
    ChipRowInputs inputs;
    inputs.filters.priorityFocus = true;
    inputs.hovered = {"Parked"};
    const Chip empty = chipOf(row(inputs), "parked");
    EXPECT_EQ(empty.prefix + empty.countText, "PRIORITY 0");
    EXPECT_FALSE(empty.enabled);
    EXPECT_FALSE(empty.on || empty.selected) << "focus stored on counts for nothing without a mark";
    EXPECT_EQ(empty.help, "Show priority sessions");
    EXPECT_EQ(empty.tooltip, empty.help);
    EXPECT_EQ(empty.labelColor, VidavTheme::textTertiary) << "hovering an empty chip does not brighten it";
    EXPECT_EQ(empty.lamp.ring, VidavTheme::restStroke);

    inputs.parkedCount = 2;
    const Chip focused = chipOf(row(inputs), "parked");
    EXPECT_TRUE(focused.enabled && focused.on && focused.selected);
    EXPECT_EQ(focused.labelColor, VidavTheme::parked);
    EXPECT_EQ(focused.help, "Show every session again");
    EXPECT_EQ(focused.accessibleLabel, "Priority");
    EXPECT_TRUE(focused.accessibleHint.empty());
    EXPECT_EQ(focused.lamp, (ChipLamp{true, true, VidavTheme::parked, std::nullopt, VidavTheme::parked}));

    inputs.filters.priorityFocus = false;
    const Chip unfocused = chipOf(row(inputs), "parked");
    EXPECT_FALSE(unfocused.selected);
    EXPECT_EQ(unfocused.labelColor, VidavTheme::textPrimary) << "hovered with a count";
    EXPECT_EQ(unfocused.help, "Show priority sessions");
    EXPECT_TRUE(unfocused.lamp.lit) << "the lamp shows the marks whether or not focus is on";
}

TEST_F(ChipRowTests, TheArchivedButtonShowsItsCountAndNamesItselfWithoutAHelpTag) {
    ChipRowInputs inputs;
    inputs.archivedCount = 12;
    const Chip button = chipOf(row(inputs), "archived");
    EXPECT_EQ(button.prefix + button.countText + button.suffix, "12");
    EXPECT_EQ(button.accessibleLabel, "Archived sessions");
    EXPECT_EQ(button.tooltip, "Show archived sessions");
    EXPECT_TRUE(button.help.empty());
    EXPECT_EQ(button.labelColor, VidavTheme::textPrimary);
    EXPECT_FALSE(button.selected);
    EXPECT_EQ(button.hoverKey, "Archived");
}

// Over a real state: two working cards in one workspace, one waiting for its first prompt elsewhere.
class ChipRowListTests : public ::testing::Test {
protected:
    testing::PanelHookScenario scenario;
    std::unique_ptr<SessionListController> list;
    int changes = 0;

    void SetUp() override {
        L10n::shared().setLanguage("en");
        scenario.working("busy-1");
        scenario.working("busy-2");
        scenario.start("rest", "/work/other");
        settle();
        list = std::make_unique<SessionListController>(scenario.state->panel(), scenario.state->panel(),
                                                       scenario.state->panel(), scenario.state->panel(),
                                                       scenario.queue, scenario.settings);
        list->setChanged([this] { ++changes; });
        list->appear(std::nullopt);
    }
    void TearDown() override { L10n::shared().setLanguage("system"); }

    void settle() { scenario.queue.runPending(); }
    const Chip& chip(const std::string& id) const { return chipOf(list->frame().chips, id); }
    Ids cards() const {
        Ids ids;
        for (const ListRow& row : list->frame().rows)
            if (row.kind == ListRowKind::card)
                ids.push_back(row.sessionId);
        return ids;
    }
    std::optional<bool> stored(const std::string& key) const { return scenario.settings.boolean(key); }
};

TEST_F(ChipRowListTests, EachBucketTapFlipsItsSettingAndTheListFollows) {
    ASSERT_EQ(chip("working").count, 2);
    ASSERT_EQ(chip("pending").count, 1) << "a fresh session waits for its first prompt";
    EXPECT_EQ(cards().size(), 3u);
    struct Case {
        const char* id;
        const char* key;
    };
    for (const Case c : {Case{"working", "panelHideWorking"}, Case{"pending", "panelHidePending"},
                         Case{"idle", "panelHideIdle"}, Case{"done", "panelHideDone"}}) {
        list->pressChip(c.id);
        EXPECT_EQ(stored(c.key), true) << c.id;
        settle();
        EXPECT_FALSE(chip(c.id).on) << c.id;
        list->pressChip(c.id);
        EXPECT_EQ(stored(c.key), false) << c.id;
        settle();
        EXPECT_TRUE(chip(c.id).on) << c.id;
    }

    list->pressChip("working");
    settle();
    EXPECT_EQ(cards(), (Ids{"rest"}));
    EXPECT_EQ(chip("working").help, "Show working sessions");
    list->pressChip("pending");
    settle();
    EXPECT_TRUE(cards().empty());

    // The Pending chip switched off in settings: its bucket shows again while the hide setting stays.
    scenario.settings.setValue("panelChipPending", false);
    settle();
    EXPECT_EQ(cards(), (Ids{"rest"}));
    EXPECT_EQ(stored("panelHidePending"), true);
    EXPECT_EQ(idsOf(list->frame().chips), (Ids{"needsYou", "working", "idle", "done", "parked"}));
    list->pressChip("pending");
    EXPECT_EQ(stored("panelHidePending"), true) << "a chip not in the row takes no tap";
    scenario.settings.setValue("panelChipPending", true);
    settle();
    EXPECT_TRUE(cards().empty()) << "back on, the hide setting holds again";
}

TEST_F(ChipRowListTests, PriorityFocusNarrowsAtOnceWhenTheFirstCardIsMarkedAndTheChipOffLiftsIt) {
    scenario.settings.setValue("panelPriorityFocus", true);
    settle();
    EXPECT_FALSE(chip("parked").enabled);
    list->pressChip("parked");
    EXPECT_EQ(stored("panelPriorityFocus"), true) << "a disabled chip takes no tap";
    EXPECT_EQ(cards().size(), 3u) << "focus without a mark narrows nothing";

    scenario.state->panel().parkSession("busy-2");
    settle();
    EXPECT_TRUE(chip("parked").selected);
    EXPECT_EQ(chip("parked").help, "Show every session again");
    EXPECT_EQ(cards(), (Ids{"busy-2"}));

    scenario.settings.setValue("panelChipParked", false);
    settle();
    EXPECT_EQ(cards().size(), 3u) << "the chip off lifts the narrowing";
    EXPECT_EQ(stored("panelPriorityFocus"), true);
    scenario.settings.setValue("panelChipParked", true);
    settle();
    EXPECT_EQ(cards(), (Ids{"busy-2"}));

    list->pressChip("parked");
    EXPECT_EQ(stored("panelPriorityFocus"), false);
    settle();
    EXPECT_EQ(cards().size(), 3u);
    EXPECT_FALSE(chip("parked").selected);

    scenario.settings.setValue("panelPriorityFocus", true);
    scenario.state->panel().unparkSession("busy-2");
    settle();
    EXPECT_EQ(cards().size(), 3u) << "the last mark gone ends the narrowing";
    EXPECT_FALSE(chip("parked").enabled);
}

TEST_F(ChipRowListTests, TheNeedsYouChipFlashesTheZoneAndTheArchivedButtonOnlyOpensTheDoor) {
    list->pressChip("needsYou");
    EXPECT_TRUE(list->zonePulse());
    scenario.queue.advance(SessionListController::zonePulseLife);
    EXPECT_FALSE(list->zonePulse());

    EXPECT_FALSE(std::ranges::count(idsOf(list->frame().chips), "archived"));
    ASSERT_TRUE(scenario.state->panel().archiveSession("rest"));
    settle();
    EXPECT_EQ(chip("archived").count, 1);
    list->pressChip("archived");
    EXPECT_TRUE(list->archivedDoorOpen());
    list->pressChip("archived");
    EXPECT_TRUE(list->archivedDoorOpen()) << "a second tap does not close it";
    list->setArchivedDoorOpen(false);
    EXPECT_FALSE(list->archivedDoorOpen());
}

TEST_F(ChipRowListTests, HoverKeysAreTheFixedWordsAndGoWithTheirChip) {
    L10n::shared().setLanguage("de");
    ASSERT_TRUE(scenario.state->panel().archiveSession("rest"));
    settle();
    changes = 0;
    for (const char* key : ChipRow::hoverKeys)
        list->hoverChip(key, true);
    EXPECT_EQ(list->hoveredChipLabels(),
              (std::set<std::string>{"Working", "Pending", "Idle", "Done", "Parked", "Archived"}));
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(chip("working").hovered);
    EXPECT_EQ(chip("working").labelColor, VidavTheme::textPrimary);
    list->hoverChip("Aktiv", true);
    list->hoverChip("", true);
    EXPECT_EQ(list->hoveredChipLabels().size(), 6u) << "only the keys of chips in the row";

    list->hoverChip("Working", false);
    EXPECT_FALSE(chip("working").hovered);
    // A tap keeps the key until the pointer leaves.
    list->pressChip("done");
    settle();
    EXPECT_TRUE(list->hoveredChipLabels().contains("Done"));

    // Chips that leave the row take their keys along.
    scenario.settings.setValue("panelChipPending", false);
    scenario.settings.setValue("panelChipParked", false);
    ASSERT_TRUE(scenario.state->panel().restoreArchivedSession("rest"));
    settle();
    EXPECT_EQ(list->hoveredChipLabels(), (std::set<std::string>{"Idle", "Done"}));

    list->disappear();
    EXPECT_TRUE(list->hoveredChipLabels().empty()) << "the row gone, nothing is under the pointer";
}

} // namespace
} // namespace vidav
