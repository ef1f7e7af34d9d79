// The list's redraw over a real state moved by hook payloads, with the real hidden-set rule: one run per turn
// whatever changed, the settings store's notices hopped to the main queue, the rows in drawing order with
// the fields each kind carries, completion mode, and the expanded groups emptied by the filter settings.
#include "Vidav/Card/ArchiveChannel.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"
#include "Vidav/SessionList/SessionListController.h"
#include "Vidav/SettingsUI/SettingsNavigation.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"

#include "../Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Keys = std::vector<std::string>;

/// The real rule, counting how often the whole set is asked for.
struct CountingVisibility : SessionVisibility {
    int wholeSets = 0;
    std::set<std::string> hiddenSessionIds(const SessionMap& sessions,
                                           const HiddenSessionInputs& inputs) override {
        if (sessions.size() > 1)
            ++wholeSets;
        return SessionVisibility::hiddenSessionIds(sessions, inputs);
    }
};

class SessionListControllerTests : public ::testing::Test {
protected:
    std::shared_ptr<CountingVisibility> visibility = std::make_shared<CountingVisibility>();
    testing::PanelHookScenario scenario{
        [this](AppStateServices& services) { services.visibility = visibility; }};
    std::unique_ptr<SessionListController> list;
    int changes = 0;

    void SetUp() override {
        scenario.start("api", "/work/a/api");
        scenario.clock.advance(1min);
        scenario.start("site-busy", "/work/site");
        scenario.prompt("site-busy");
        scenario.preTool("site-busy", "Bash");
        scenario.clock.advance(1min);
        scenario.start("site-rest", "/work/site");
        settle();
        list = std::make_unique<SessionListController>(scenario.state->panel(), scenario.state->panel(),
                                                       scenario.state->panel(), scenario.state->panel(),
                                                       scenario.queue, scenario.settings);
        list->setChanged([this] { ++changes; });
    }

    void settle() { scenario.queue.runPending(); }

    Keys keys() const {
        Keys keys;
        for (const ListRow& row : list->frame().rows)
            keys.push_back(row.key);
        return keys;
    }

    const ListRow& row(const std::string& key) const {
        for (const ListRow& row : list->frame().rows)
            if (row.key == key)
                return row;
        throw std::runtime_error("no row " + key);
    }
};

TEST_F(SessionListControllerTests, RunsOncePerTurnOnStateAndSettingsChangesAndOnlyWhileOnScreen) {
    scenario.prompt("api");
    scenario.settings.setValue("panelHideIdle", true);
    settle();
    EXPECT_EQ(list->runCount(), 0U) << "off screen nothing runs";

    list->appear(std::nullopt);
    EXPECT_EQ(list->runCount(), 1U);
    // One hook event writes several fields, and a setting changes too: one run for all of them.
    scenario.preTool("api", "Read");
    scenario.stop("site-busy");
    scenario.settings.setValue("panelHideDone", true);
    EXPECT_EQ(list->runCount(), 1U) << "nothing before the turn";
    settle();
    EXPECT_EQ(list->runCount(), 2U);

    // A setting written on another thread is noticed there and run on the main queue.
    std::thread writer([&] { scenario.settings.setValue("hiddenSessionCwdPatterns", "site"); });
    writer.join();
    EXPECT_EQ(list->runCount(), 2U);
    settle();
    EXPECT_EQ(list->runCount(), 3U);
    EXPECT_EQ(keys(), (Keys{"head:api", "card:api"})) << "the pattern hid both site cards";
    const int before = visibility->wholeSets;
    list->run();
    EXPECT_EQ(visibility->wholeSets, before + 1) << "the hidden set is built once per run";

    // A setting the list does not read runs nothing.
    scenario.settings.setValue("somethingElse", 1);
    settle();
    EXPECT_EQ(list->runCount(), 4U);

    list->disappear();
    scenario.prompt("api");
    settle();
    EXPECT_EQ(list->runCount(), 4U);
    EXPECT_TRUE(list->frame().rows.empty()) << "nothing drawn off screen";

    // Back on screen with the same rows as before: drawn afresh, and told.
    const int told = changes;
    list->appear(std::nullopt);
    EXPECT_EQ(keys(), (Keys{"head:api", "card:api"}));
    EXPECT_EQ(changes, told + 1);
}

TEST_F(SessionListControllerTests, RowsFollowTheSectionsWithHeadsCardsCollapseRowsAndTheResidueLine) {
    scenario.start("waiting", "/work/a/api");
    const auto connection = scenario.permission("waiting", "ask-1");
    // Both resting cards finished moments ago: pending.
    scenario.settings.setValue("panelHidePending", true);
    settle();
    list->appear(std::nullopt);
    EXPECT_EQ(keys(), (Keys{"head:NEEDS YOU", "card:waiting", "head:api", "collapse:api", "head:site",
                            "card:site-busy", "collapse:site"}));
    const ListRow& waiting = row("card:waiting");
    EXPECT_EQ(waiting.sectionKind, SectionKind::needsYou);
    EXPECT_TRUE(waiting.isPinned);
    EXPECT_FALSE(waiting.workspaceLabel) << "a workspace label only in a workspace section";
    EXPECT_FALSE(waiting.pinKey) << "no pin key in the needs-you section";
    const ListRow& busy = row("card:site-busy");
    EXPECT_EQ(busy.workspaceLabel, "site");
    EXPECT_EQ(busy.pinKey, scenario.state->pinKey("site-busy"));
    EXPECT_EQ(row("collapse:site").hiddenPending, 1);
    EXPECT_FALSE(row("collapse:site").expanded);
    EXPECT_EQ(list->frame().needsYouCount, 1);
    EXPECT_TRUE(list->frame().chipRow);

    // The collapse row shows the withheld cards too; a folded group draws only its head.
    list->toggleExpanded("site");
    scenario.settings.setValue("collapsedPanelGroups", R"(["api"])");
    settle();
    EXPECT_EQ(keys(), (Keys{"head:NEEDS YOU", "card:waiting", "head:api", "head:site", "card:site-busy",
                            "card:site-rest", "collapse:site"}));
    EXPECT_TRUE(row("head:api").folded);
    EXPECT_TRUE(row("collapse:site").expanded);

    // The focus lens keeps the working card and says what it left out.
    scenario.settings.setValue("panelFocusLens", true);
    settle();
    EXPECT_EQ(keys(), (Keys{"head:NEEDS YOU", "card:waiting", "head:site", "card:site-busy", "residue"}));
    EXPECT_EQ(row("residue").residue, (FocusResidue{1, 1})) << "the api group, and the resting site card";
    EXPECT_FALSE(row("residue").nothingLeft);
    EXPECT_TRUE(list->expandedGroups().empty()) << "a focus setting empties the expanded groups";
}

TEST_F(SessionListControllerTests, AnyOfTheNineFilterAndFocusSettingsEmptiesTheExpandedGroups) {
    list->appear(std::nullopt);
    for (const std::string key :
         {"panelHideWorking", "panelHidePending", "panelHideIdle", "panelHideDone", "panelPriorityFocus",
          "panelFocusLens", "panelFocusShowsWorking", "panelFocusShowsPending", "panelFocusShowsPriority"}) {
        scenario.settings.setValue(key, true);
        settle();
        list->toggleExpanded("site");
        settle();
        ASSERT_EQ(list->expandedGroups(), std::set<std::string>{"site"}) << key;
        scenario.settings.setValue(key, false);
        settle();
        EXPECT_TRUE(list->expandedGroups().empty()) << key;
    }
    list->toggleExpanded("site");
    scenario.settings.setValue("panelChipIdle", false);
    scenario.settings.setValue("maxVisibleSessions", 3);
    settle();
    EXPECT_EQ(list->expandedGroups(), std::set<std::string>{"site"}) << "a chip or the budget leaves them";
}

TEST_F(SessionListControllerTests, CompletionModeDrawsOneBareCardAndAMissingOneTheWholeList) {
    scenario.start("waiting", "/work/a/api");
    const auto connection = scenario.permission("waiting", "ask-1");
    settle();
    const AppState& state = *scenario.state;

    list->appear("site-rest");
    EXPECT_EQ(keys(), (Keys{"card:site-rest", "expand"}));
    const ListRow& card = row("card:site-rest");
    EXPECT_EQ(card.sectionKind, SectionKind::bare);
    EXPECT_TRUE(card.isCompletion);
    EXPECT_FALSE(card.pinKey);
    EXPECT_FALSE(card.workspaceLabel);
    EXPECT_EQ(row("expand").count, 4);
    EXPECT_FALSE(list->frame().chipRow);
    EXPECT_FALSE(list->frame().needsYou);
    EXPECT_FALSE(list->frame().limitPlan);
    EXPECT_FALSE(state.gitFacts().lastExpandProbeAt()) << "no git facts for a completion card";

    // The card's session is gone: every section, the needs-you one too, is a list section.
    list->appear("gone");
    ASSERT_EQ(list->frame().listSections.size(), 3U);
    EXPECT_EQ(list->frame().listSections.front().kind, SectionKind::needsYou);
    EXPECT_FALSE(list->frame().chipRow);
    EXPECT_EQ(list->frame().needsYouCount, 0);

    list->appear(std::nullopt);
    const auto asked = state.gitFacts().lastExpandProbeAt();
    EXPECT_EQ(asked, state.now()) << "the normal list asks for the git facts";
    list->appear(std::nullopt);
    EXPECT_EQ(state.gitFacts().lastExpandProbeAt(), asked) << "once per appearance";
}

TEST_F(SessionListControllerTests, TheBudgetLeavesRoomForTheZoneAndTheChipRow) {
    list->appear(std::nullopt);
    EXPECT_EQ(list->frame().sectionsHeight, 5 * 76 - 33) << "five cards less the chip row";
    scenario.start("waiting", "/work/a/api");
    const auto connection = scenario.permission("waiting", "ask-1");
    settle();
    EXPECT_EQ(list->frame().zone.base, 76 + 35);
    EXPECT_EQ(list->frame().sectionsHeight, 5 * 76 - 33 - 111);
    scenario.settings.setValue("maxVisibleSessions", 1);
    settle();
    EXPECT_EQ(list->frame().sectionsHeight, 76);
}

TEST_F(SessionListControllerTests, TheListGoingAwayWithdrawsTheUndoOffer) {
    list->appear(std::nullopt);
    scenario.stop("site-busy");
    settle();
    scenario.state->panel().offerArchiveUndo(scenario.state->panel().archiveSession("site-rest"));
    ASSERT_TRUE(scenario.state->archive().candidate());
    list->disappear();
    EXPECT_FALSE(scenario.state->archive().candidate());
}

TEST_F(SessionListControllerTests, OnlyAppSectionsGetABrandedHead) {
    const auto trailing = [](std::string label, std::optional<std::string> source) {
        ListSection section;
        section.label = std::move(label);
        section.kind = SectionKind::trailing;
        section.source = std::move(source);
        return section;
    };
    const std::string codexApp(PanelGrouping::codexAppHeader);
    EXPECT_EQ(SessionListController::appGroupOf(trailing(codexApp, std::nullopt)), "codex");
    EXPECT_EQ(SessionListController::appGroupOf(trailing(codexApp, "claude")), "codex");
    EXPECT_EQ(SessionListController::appGroupOf(trailing("No workspace \u00b7 Terminal", "codex")),
              std::nullopt);
    EXPECT_EQ(SessionListController::appGroupOf(trailing("No workspace \u00b7 Virare", "virare")), "virare");
    EXPECT_EQ(SessionListController::appGroupOf(trailing("No workspace \u00b7 Chat", "claudechat")),
              "claudechat");
    ListSection workspace = trailing("virare", "virare");
    workspace.kind = SectionKind::workspace;
    EXPECT_EQ(SessionListController::appGroupOf(workspace), std::nullopt);
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

TEST_F(SessionListControllerTests, AnAnsweredCardCoolsOnThePlateThenTheEmptyPlateIsHeldAndReleased) {
    scenario.start("waiting", "/work/a/api");
    const auto connection = scenario.permission("waiting", "ask-1");
    settle();
    list->appear(std::nullopt);
    EXPECT_EQ(row("head:NEEDS YOU").accessibleName, "NEEDS YOU \u00b7 1");
    EXPECT_TRUE(row("card:waiting").zoneLast);
    EXPECT_EQ(row("card:waiting").look, NeedsYouZone::RowLook{});

    scenario.state->approvePermission(false, std::string("ask-1"));
    list->run();
    const ListRow& warm = row("card:waiting");
    EXPECT_EQ(warm.sectionKind, SectionKind::needsYou) << "the answered card stays on the plate";
    EXPECT_TRUE(warm.cooling);
    EXPECT_DOUBLE_EQ(warm.look.saturation, 1);
    EXPECT_DOUBLE_EQ(warm.look.opacity, 1);
    EXPECT_FALSE(warm.look.takesClicks);

    settle();
    EXPECT_EQ(row("card:waiting").look, (NeedsYouZone::RowLook{0.15, 0.5, false}))
        << "cooled on the next turn";

    scenario.queue.advance(300ms);
    settle();
    const ListRow& head = row("head:NEEDS YOU");
    EXPECT_EQ(head.count, 0);
    EXPECT_EQ(head.accessibleName, "NEEDS YOU") << "the held plate has no count";
    EXPECT_FALSE(head.releasing);
    EXPECT_EQ(row("card:waiting").sectionKind, SectionKind::workspace) << "back in its own group";

    scenario.queue.advance(400ms);
    settle();
    EXPECT_TRUE(row("head:NEEDS YOU").releasing);
    scenario.queue.advance(220ms);
    settle();
    EXPECT_EQ(std::ranges::count(keys(), std::string("head:NEEDS YOU")), 0);
}

TEST_F(SessionListControllerTests, FromFourAsksTheZoneBoxesItsCardsUnderItsHead) {
    std::vector<testing::HeldConnection> asks;
    const auto ask = [&](const std::string& id) {
        scenario.start(id, "/work/a/api");
        asks.push_back(scenario.permission(id, "ask-" + id));
        settle();
    };
    for (const char* id : {"w1", "w2", "w3"})
        ask(id);
    list->appear(std::nullopt);
    const auto boxedRows = [&] {
        Keys boxed;
        for (const ListRow& each : list->frame().rows)
            if (each.boxed)
                boxed.push_back(each.key);
        return boxed;
    };
    EXPECT_TRUE(boxedRows().empty()) << "three cards lie on the plate directly";
    EXPECT_TRUE(row("card:w3").zoneLast);

    ask("w4");
    EXPECT_EQ(boxedRows(), (Keys{"head:NEEDS YOU", "card:w1", "card:w2", "card:w3", "card:w4"}));

    scenario.state->approvePermission(false, std::string("ask-w2"));
    settle();
    EXPECT_TRUE(row("card:w2").boxed) << "a cooling card keeps its place in the box";
    scenario.queue.advance(300ms);
    settle();
    EXPECT_TRUE(boxedRows().empty()) << "back to three";
}

TEST(NeedsYouZoneTests, CoolingRowsFadeWithTheirWarmthAndTakeNoClicks) {
    struct Case {
        bool cooling;
        double warmth;
        NeedsYouZone::RowLook look;
    };
    for (const Case& each : {Case{false, 0, {1, 1, true}}, Case{true, 1, {1, 1, false}},
                             Case{true, 0, {0.15, 0.5, false}}, Case{true, 0.5, {0.575, 0.75, false}}}) {
        const auto look = NeedsYouZone::rowLook(each.cooling, each.warmth);
        EXPECT_DOUBLE_EQ(look.saturation, each.look.saturation);
        EXPECT_DOUBLE_EQ(look.opacity, each.look.opacity);
        EXPECT_EQ(look.takesClicks, each.look.takesClicks);
    }
    EXPECT_EQ(NeedsYouZone::headerTitle("NEEDS YOU", 3), "NEEDS YOU \u00b7 3");
    EXPECT_EQ(NeedsYouZone::headerTitle("NEEDS YOU", 0), "NEEDS YOU");
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

using namespace std::chrono_literals;

TEST_F(SessionListControllerTests, TheArchivedDoorIsToldOpenAndClosedAndClosesWhenTheChipRowGoes) {
    const auto held = [this] {
        return scenario.state->bookkeeping().panelPopoversOpen().contains(PanelPopover::archivedList());
    };
    list->setArchivedDoorOpen(true);
    EXPECT_FALSE(list->archivedDoorOpen()) << "off screen there is no button to open it";
    list->appear(std::nullopt);
    ASSERT_TRUE(list->frame().chipRow);

    list->setArchivedDoorOpen(true);
    EXPECT_TRUE(list->archivedDoorOpen());
    EXPECT_TRUE(held());
    list->setArchivedDoorOpen(false); // a click outside
    EXPECT_FALSE(held());
    list->setArchivedDoorOpen(true);
    EXPECT_TRUE(held());

    // The lone completion card has no chip row: the open door goes with it.
    list->appear("site-rest");
    EXPECT_FALSE(list->frame().chipRow);
    EXPECT_FALSE(list->archivedDoorOpen());
    EXPECT_FALSE(held());
    list->setArchivedDoorOpen(true);
    EXPECT_FALSE(held()) << "no row, no door";

    list->appear(std::nullopt);
    list->setArchivedDoorOpen(true);
    ASSERT_TRUE(held());
    list->disappear();
    EXPECT_FALSE(list->archivedDoorOpen());
    EXPECT_FALSE(held()) << "a list gone must not hold the panel open";
    settle();
    EXPECT_FALSE(held());

    // Another popover's entry the list did not open is left alone.
    scenario.state->bookkeeping().panelPopoverDidOpen(PanelPopover::rename("api"));
    list->appear(std::nullopt);
    list->disappear();
    EXPECT_EQ(scenario.state->bookkeeping().panelPopoversOpen(),
              (std::set<PanelPopover>{PanelPopover::rename("api")}));
}

TEST_F(SessionListControllerTests, TheArchivedDoorPointsAtTheLastButtonPlaceOrElseTheWholeRow) {
    EXPECT_FALSE(list->archivedDoorAnchor()) << "before the button shows, the whole row";
    list->publishArchivedDoorAnchor({});
    EXPECT_FALSE(list->archivedDoorAnchor());
    const DoorAnchor button{240, 4, 28, 22};
    list->publishArchivedDoorAnchor(button);
    EXPECT_EQ(list->archivedDoorAnchor(), button);
    for (const DoorAnchor empty : {DoorAnchor{}, DoorAnchor{10, 10, 0, 22}, DoorAnchor{10, 10, 28, 0}}) {
        list->publishArchivedDoorAnchor(empty);
        EXPECT_EQ(list->archivedDoorAnchor(), button) << "an empty rectangle keeps the last one";
    }
    list->publishArchivedDoorAnchor({200, 4, 28, 22});
    EXPECT_EQ(list->archivedDoorAnchor(), (DoorAnchor{200, 4, 28, 22}));
}

TEST_F(SessionListControllerTests, TheZonePulseEndsThreeTenthsOfASecondAfterTheFirstTap) {
    list->appear(std::nullopt);
    changes = 0;
    list->pulseNeedsYouZone();
    EXPECT_TRUE(list->zonePulse());
    EXPECT_EQ(changes, 1);
    scenario.queue.advance(200ms);
    list->pulseNeedsYouZone(); // a second tap during the flash
    EXPECT_TRUE(list->zonePulse());
    EXPECT_EQ(changes, 1) << "already flashing";
    scenario.queue.advance(99ms);
    EXPECT_TRUE(list->zonePulse());
    scenario.queue.advance(1ms);
    EXPECT_FALSE(list->zonePulse()) << "0.3 s after the first tap, not the second";
    EXPECT_EQ(changes, 2);
    scenario.queue.advance(1s);
    EXPECT_FALSE(list->zonePulse());
    EXPECT_EQ(changes, 2) << "the second tap's reset finds nothing to end";

    // A pulse outliving its list does nothing once the list is gone.
    list->pulseNeedsYouZone();
    list.reset();
    scenario.queue.advance(1s);
}

TEST_F(SessionListControllerTests, UnderReducedMotionTheZoneDoesNotPulse) {
    bool reduce = true;
    SessionListController::Setup setup;
    setup.reduceMotion = [&reduce] { return reduce; };
    SessionListController calm(scenario.state->panel(), scenario.state->panel(), scenario.state->panel(),
                               scenario.state->panel(), scenario.queue, scenario.settings, setup);
    calm.appear(std::nullopt);
    settle();
    const std::size_t waiting = scenario.queue.pendingCount();
    calm.pulseNeedsYouZone();
    EXPECT_FALSE(calm.zonePulse());
    EXPECT_EQ(scenario.queue.pendingCount(), waiting) << "no reset waits either";
    reduce = false;
    calm.pulseNeedsYouZone();
    EXPECT_TRUE(calm.zonePulse());
    scenario.queue.advance(SessionListController::zonePulseLife);
    EXPECT_FALSE(calm.zonePulse());
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

/// The list's column around its sections: the limit notice under the zone, the foot under the groups.
class SessionListColumnTests : public SessionListControllerTests {
protected:
    void stall(const std::string& id, const std::string& sentence = "You've hit your limit") {
        scenario.state->updateSessions([&](SessionMap& sessions) {
            sessions.at(id).limitStall = LimitStall{.sentence = sentence, .occurredAt = scenario.clock.now()};
        });
        settle();
    }
    const ListRow* notice() const {
        for (const ListRow& each : list->frame().rows)
            if (each.kind == ListRowKind::notice)
                return &each;
        return nullptr;
    }
    AccountMeter meter(const std::string& key, std::int64_t used, Duration age) const {
        const TimePoint now = scenario.clock.now();
        AccountMeter made;
        made.accountKey = key;
        made.fetchedAt = now - age;
        made.windows = RateWindows{RateWindow{used, now + 2h, 300}, RateWindow{10, now + 50h, 10080}};
        return made;
    }
    static Keys meterKeys(const std::vector<AccountMeter>& meters) {
        Keys keys;
        for (const AccountMeter& each : meters)
            keys.push_back(each.accountKey);
        return keys;
    }
};

TEST_F(SessionListColumnTests, TheNoticeSitsUnderTheZoneAndADismissalHoldsUntilAnotherSessionStalls) {
    scenario.start("waiting", "/work/a/api");
    const auto ask = scenario.permission("waiting", "ask-1");
    stall("site-rest");
    list->appear(std::nullopt);
    const Keys drawn = keys();
    ASSERT_GE(drawn.size(), 3U);
    EXPECT_EQ((Keys{drawn[0], drawn[1], drawn[2]}), (Keys{"head:NEEDS YOU", "card:waiting", "limitNotice"}));
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->text, "At its usage limit");
    EXPECT_EQ(notice()->accessibleName, "At its usage limit. You've hit your limit");
    EXPECT_EQ(notice()->sentence, "You've hit your limit");

    // The filter narrows the list; dismissing the notice widens it again.
    list->toggleLimitFilter();
    settle();
    EXPECT_TRUE(scenario.state->limitFilterActive());
    EXPECT_TRUE(notice()->filtering);
    list->dismissLimitNotice();
    settle();
    EXPECT_FALSE(scenario.state->limitFilterActive());
    EXPECT_EQ(notice(), nullptr);

    // The same stall does not bring it back; a second session's does, counting both, and without one
    // shared sentence it speaks the heading alone.
    scenario.clock.advance(1min);
    scenario.preTool("api", "Bash");
    settle();
    EXPECT_EQ(notice(), nullptr);
    stall("api", "Usage limit reached");
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->count, 2);
    EXPECT_EQ(notice()->text, "2 sessions at their usage limit");
    EXPECT_EQ(notice()->accessibleName, "2 sessions at their usage limit");

    // Without a zone the notice heads the list.
    scenario.state->approvePermission(false, std::string("ask-1"));
    scenario.queue.advance(2s);
    settle();
    EXPECT_EQ(keys().front(), "limitNotice");
}

TEST_F(SessionListColumnTests, TheFootShowsTheUndoStripTheOfferAndTheTightestFreshMetersUnderTheirSettings) {
    std::vector<AccountMeter> meters{meter("a", 10, 1min),     meter("b", 90, 1min), meter("c", 40, 1min),
                                     meter("d", 70, 1min),     meter("e", 5, 1min),  meter("f", 60, 1min),
                                     meter("stale", 99, 31min)};
    AccountMeter pro;
    pro.accountKey = "/home/dev/.claude";
    pro.tierLabel = "Pro";
    pro.fiveHourTokens.messageCount = 1; // used in the last five hours
    meters.push_back(pro);
    scenario.state->setAccountMeters(meters);
    settle();
    list->appear(std::nullopt);
    EXPECT_EQ(meterKeys(list->frame().meters), (Keys{"b", "c", "d", "f"}))
        << "the four tightest current meters, in the state's order";
    EXPECT_TRUE(list->frame().usageOffer) << "a Pro account without windows, used in the last five hours";
    EXPECT_FALSE(list->frame().undoStrip);

    // A meter last read 31 minutes ago is left out; when it is the only one no rows show at all.
    scenario.state->setAccountMeters({meter("stale", 99, 31min)});
    settle();
    EXPECT_TRUE(list->frame().meters.empty());

    scenario.state->setAccountMeters(meters);
    scenario.settings.setValue("showUsageStats", false);
    settle();
    EXPECT_TRUE(list->frame().meters.empty());
    EXPECT_FALSE(list->frame().usageOffer);
    scenario.settings.setValue("showUsageStats", true);
    scenario.settings.setValue("cli_enabled_claude", false);
    settle();
    EXPECT_FALSE(list->frame().usageOffer) << "Claude Code turned off";
    scenario.settings.removeValue("cli_enabled_claude");
    settle();
    ASSERT_TRUE(list->frame().usageOffer);

    // Either answer puts the offer away for good; "Turn On…" opens the usage settings.
    int shown = 0;
    SessionListController::Setup setup;
    setup.showSettings = [&] { ++shown; };
    SessionListController answering(scenario.state->panel(), scenario.state->panel(), scenario.state->panel(),
                                    scenario.state->panel(), scenario.queue, scenario.settings,
                                    std::move(setup));
    answering.appear(std::nullopt);
    answering.answerUsageOffer(true);
    settle();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(SettingsNavigation::shared().requestedPage(), SettingsPage::usage);
    EXPECT_EQ(scenario.settings.boolean("usageBridgeOfferDone"), true);
    EXPECT_FALSE(answering.frame().usageOffer);
    EXPECT_FALSE(list->frame().usageOffer);

    // An archived card offers its undo, in the lone completion card too, where nothing else of the foot
    // shows; the strip's Undo brings the card back.
    ASSERT_TRUE(scenario.state->panel().archiveSession("site-rest"));
    scenario.state->panel().offerArchiveUndo(scenario.state->panel().archiveSession("api"));
    settle();
    EXPECT_TRUE(list->frame().undoStrip);
    list->appear(std::string("site-busy"));
    EXPECT_TRUE(list->frame().undoStrip);
    EXPECT_TRUE(list->frame().meters.empty());
    EXPECT_FALSE(list->frame().limitPlan);
    EXPECT_EQ(keys(), (Keys{"card:site-busy", "expand"})) << "only the card and the expand link";
    list->undoArchive();
    settle();
    EXPECT_FALSE(list->frame().undoStrip);
    EXPECT_TRUE(scenario.state->sessions().contains("api"));
}

} // namespace
} // namespace vidav
