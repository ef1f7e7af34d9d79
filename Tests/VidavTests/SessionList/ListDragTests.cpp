// Dragging cards and group heads over frames laid out the way the list draws its rows (heads, cards and
// collapse rows one under another with the list's spacing), on a real state moved by hook payloads: which
// presses start a drag, where drops land and what they store, the refusals, walls and bands, the drop line
// and the caption, the auto-scroll ticks on the queue's clock, the cancel rules and the accessibility moves.
#include "Vidav/SessionList/ListDrag.h"

#include "Vidav/Card/AppGroupHeader.h"
#include "Vidav/Codex/CodexCLIQuestionCards.h"

#include "ZovirOrez/SessionList/PanelCardHomeStore.h"
#include "ZovirOrez/SessionList/PanelCardOrderStore.h"
#include "ZovirOrez/SessionList/PanelCollapseStore.h"
#include "ZovirOrez/SessionList/PanelGroupOrderStore.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include "../Panel/PanelHookScenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Labels = std::vector<std::string>;

constexpr double rowWidth = 400;
constexpr double headHeight = 30;
constexpr double stripHeight = 36;
constexpr double cardHeight = 80;
constexpr double otherHeight = 20;
constexpr double spacing = 6;

// ---- Start zones ----

struct PressCase {
    double x;
    double y;
    bool virare;
    std::optional<double> well;
    bool starts;
};

TEST(ListDragZones, PressesOnTheCardsControlsOrItsOpenWellNeverStartADrag) {
    // A card 400 wide and 300 tall whose top left corner is at (10, 100); the presses are relative to it.
    const DragRect frame{10, 100, 400, 300};
    const std::vector<PressCase> cases{
        {20, 40, false, std::nullopt, true},
        {353, 40, false, std::nullopt, false}, // the trailing 47 points
        {352, 40, false, std::nullopt, true},
        {281, 274, false, std::nullopt, false}, // the bottom 26 points within 119 of the trailing edge
        {280, 274, false, std::nullopt, true},
        {281, 273, false, std::nullopt, true},
        {95, 10, false, std::nullopt, false}, // the title line's control, 95 to 115
        {115, 26, false, std::nullopt, false},
        {116, 10, false, std::nullopt, true},
        {94, 10, false, std::nullopt, true},
        {105, 27, false, std::nullopt, true},
        {105, 10, true, std::nullopt, true}, // a Virare card's control sits at 127 to 147
        {127, 10, true, std::nullopt, false},
        {147, 10, true, std::nullopt, false},
        {20, 26, true, std::nullopt, true}, // a Virare card drags by its top 26 points only
        {20, 27, true, std::nullopt, false},
        {20, 157, false, 0.0, false}, // an open well of setting 0 takes the bottom 143 points
        {20, 156, false, 0.0, true},
        {20, 237, false, 60.0, false}, // an open well of 60 takes 63
        {20, 236, false, 60.0, true},
    };
    for (const PressCase& press : cases)
        EXPECT_EQ(ListDragZones::cardStartsDrag(frame, {frame.x + press.x, frame.y + press.y}, press.virare,
                                                press.well),
                  press.starts)
            << "press at " << press.x << ", " << press.y << (press.virare ? " on a Virare card" : "")
            << (press.well ? " with the well open" : "");
}

TEST(ListDragZones, AHeadKeepsItsButtonsOutOfTheDragAndAStripHasNone) {
    ListSection workspace;
    workspace.kind = SectionKind::workspace;
    ListSection trailing;
    trailing.kind = SectionKind::trailing;
    ListSection bare;
    bare.kind = SectionKind::bare;
    EXPECT_EQ(ListDragZones::headHandleInset(workspace, false, false), 35);
    EXPECT_EQ(ListDragZones::headHandleInset(workspace, false, true), 58);
    EXPECT_EQ(ListDragZones::headHandleInset(trailing, false, true), 58);
    EXPECT_EQ(ListDragZones::headHandleInset(bare, false, false), 12);
    EXPECT_EQ(ListDragZones::headHandleInset(bare, false, true), 35);
    EXPECT_EQ(ListDragZones::headHandleInset(workspace, true, true), 0);
}

// ---- Rows not made ----

ListRow layoutRow(std::string key, ListRowKind kind, SectionKind section = SectionKind::workspace) {
    ListRow row;
    row.key = std::move(key);
    row.kind = kind;
    row.sectionKind = section;
    const std::string name = row.key.substr(row.key.find(':') + 1);
    if (kind == ListRowKind::card)
        row.sessionId = name;
    else
        row.label = name;
    return row;
}

TEST(ListDragLayout, RowsNotMadeArePlacedByTheRowsOrderFromTheMadeOnesAsTallAsTheirShape) {
    std::vector<ListRow> rows{layoutRow("head:NEEDS YOU", ListRowKind::head, SectionKind::needsYou),
                              layoutRow("card:z1", ListRowKind::card, SectionKind::needsYou),
                              layoutRow("head:alpha", ListRowKind::head),
                              layoutRow("card:a1", ListRowKind::card),
                              layoutRow("card:a2", ListRowKind::card),
                              layoutRow("collapse:alpha", ListRowKind::collapse),
                              layoutRow("head:beta", ListRowKind::head),
                              layoutRow("head:gamma", ListRowKind::head),
                              layoutRow("card:g1", ListRowKind::card)};
    rows[1].boxed = true; // drawn inside the zone's head: no row of its own
    rows[6].folded = true;
    MadeRows made;
    made.spacing = 6;
    made.frames["card:a2"] = {8, 300, 384, 90};
    made.frames["head:gamma"] = {8, 700, 384, 30};
    // A strip was made once before, 40 tall; nothing like the collapse row or the zone's head ever was.
    ListDragLayout::TypicalHeights typical{{ListDragLayout::Shape::strip, 40}};

    const ListDragFrames frames = ListDragLayout::place(rows, made, typical);
    const double unseen = (90 + 30) / 2.0; // the made rows' mean
    EXPECT_EQ(frames.cards, (std::map<std::string, DragRect>{{"a1", {8, 300 - 6 - 90, 384, 90}},
                                                             {"a2", {8, 300, 384, 90}},
                                                             {"g1", {8, 700 + 30 + 6, 384, 90}}}));
    EXPECT_EQ(frames.heads,
              (std::map<std::string, DragRect>{{"alpha", {8, 300 - 6 - 90 - 6 - 30, 384, 30}},
                                               {"beta", {8, 300 + 90 + 6 + unseen + 6, 384, 40}},
                                               {"gamma", {8, 700, 384, 30}}}))
        << "the zone's head takes room but is no seat; a made row stays where it is drawn";
    EXPECT_EQ(frames.contentHeight, 700 + 30 + 6 + 90);
    EXPECT_EQ(typical, (ListDragLayout::TypicalHeights{{ListDragLayout::Shape::strip, 40},
                                                       {ListDragLayout::Shape::card, 90},
                                                       {ListDragLayout::Shape::head, 30}}));

    // Nothing made, nothing placed, nothing learnt.
    EXPECT_EQ(ListDragLayout::place(rows, MadeRows{}, typical), ListDragFrames{});
    EXPECT_EQ(typical.size(), 3U);
}

// ---- Over a real list ----

class FakeScrollSurface final : public DragScrollSurface {
public:
    DragScrollSurface::Bounds box;
    std::optional<Bounds> bounds() const override { return box; }
    void scrollTo(double offset) override { box.offset = offset; }
};

class ListDrag : public ::testing::Test {
protected:
    testing::PanelHookScenario scenario;
    std::unique_ptr<SessionListController> list;
    std::unique_ptr<SessionListDrag> drag;
    int changes = 0;
    int began = 0;
    std::optional<std::string> openWell;

    // Four workspaces: alpha with three cards, beta, gamma and delta with one each.
    void SetUp() override {
        for (const auto& [id, folder] :
             std::vector<std::pair<std::string, std::string>>{{"a1", "/work/alpha"},
                                                              {"a2", "/work/alpha"},
                                                              {"a3", "/work/alpha"},
                                                              {"b1", "/work/beta"},
                                                              {"c1", "/work/gamma"},
                                                              {"d1", "/work/delta"}}) {
            scenario.start(id, folder);
            // Each card in its own terminal pane, so each has a pin key of its own.
            scenario.state->setSessionPaneName(id, "pane " + id);
            scenario.clock.advance(1min);
        }
        list = std::make_unique<SessionListController>(scenario.state->panel(), scenario.state->panel(),
                                                       scenario.state->panel(), scenario.state->panel(),
                                                       scenario.queue, scenario.settings);
        SessionListDrag::Setup setup;
        setup.openWell = [this] { return openWell; };
        setup.dragBegan = [this] { ++began; };
        setup.changed = [this] { ++changes; };
        drag = std::make_unique<SessionListDrag>(*list, scenario.queue, scenario.settings, std::move(setup));
        list->appear(std::nullopt);
        settle();
    }

    /// Runs what is queued, redraws, lays the rows out as the list would draw them now and reports them all
    /// made.
    void settle() {
        scenario.queue.runPending();
        list->run();
        drag->listRedrawn();
        layOut();
        reportMade();
    }
    /// Where the list draws each row, by its key, every row one under another; `taller` rows get that much
    /// more height.
    std::map<std::string, DragRect> drawn;
    double bottom = 0;
    void layOut(const std::map<std::string, double>& taller = {}) {
        drawn.clear();
        double y = 0;
        for (const ListRow& row : list->frame().rows) {
            double height = otherHeight;
            if (row.kind == ListRowKind::head)
                height = row.folded ? stripHeight : headHeight;
            else if (row.kind == ListRowKind::card)
                height = cardHeight;
            if (const auto more = taller.find(row.key); more != taller.end())
                height += more->second;
            drawn[row.key] = {0, y, rowWidth, height};
            bottom = y + height;
            y += height + spacing;
        }
    }
    /// Reports the rows drawn within `from` … `to` and the rows `kept`, as a list view that made only those
    /// would.
    void reportMade(double from = 0, double to = std::numeric_limits<double>::max(),
                    const std::vector<std::string>& kept = {}) {
        MadeRows made;
        made.spacing = spacing;
        for (const auto& [key, frame] : drawn)
            if ((frame.y + frame.height >= from && frame.y <= to) ||
                std::ranges::find(kept, key) != kept.end())
                made.frames[key] = frame;
        drag->reportRows(std::move(made));
    }

    Labels groups() const {
        Labels labels;
        for (const ListSection& section : list->frame().listSections)
            labels.push_back(section.label);
        return labels;
    }
    Labels cardsOf(const std::string& label) const {
        Labels ids;
        for (const ListRow& row : list->frame().rows)
            if (row.kind == ListRowKind::card && row.label == label)
                ids.push_back(row.sessionId);
        return ids;
    }
    const DragRect& card(const std::string& id) const { return drawn.at("card:" + id); }
    const DragRect& head(const std::string& label) const { return drawn.at("head:" + label); }

    /// A press in the card's body moved in 3-point steps to `y`, not yet released.
    void holdCard(const std::string& id, double y) {
        const DragPoint start{40, card(id).y + 40};
        const double direction = y < start.y ? -1 : 1;
        for (double at = start.y; direction * (y - at) > 0; at += 3 * direction)
            drag->cardDragChanged(id, start, {40, at});
        drag->cardDragChanged(id, start, {40, y});
    }
    void dropCard(const std::string& id, double y) {
        holdCard(id, y);
        drag->cardDragEnded(id);
    }
    void holdGroup(const std::string& label, double y) {
        const DragPoint start{40, head(label).y + 10};
        const double direction = y < start.y ? -1 : 1;
        for (double at = start.y; direction * (y - at) > 0; at += 3 * direction)
            drag->groupDragChanged(label, start, {40, at});
        drag->groupDragChanged(label, start, {40, y});
    }
    void dropGroup(const std::string& label, double y) {
        holdGroup(label, y);
        drag->groupDragEnded(label);
    }

    void pinCard(const std::string& id) {
        PanelPinsStore::toggle(*scenario.state->pinKey(id), PanelPinsStore::sessionsKey, scenario.settings);
        list->reloadPins();
        settle();
    }
    void pinGroup(const std::string& label) {
        list->togglePin(label);
        settle();
    }
    bool stored(const std::string& key) const { return scenario.settings.value(key).has_value(); }

    /// A card of the Codex desktop app, which lives in the app's own group.
    void addCodexAppCard(const std::string& id) {
        scenario.addCard(id, AgentActivity::idle);
        scenario.state->updateSessions([&](SessionMap& sessions) {
            SessionSnapshot& held = sessions.at(id);
            held.source = "codex";
            held.termBundleId = std::string(CodexCLIQuestionCards::codexAppBundleId);
            held.cwd = std::nullopt;
        });
        settle();
    }
};

TEST_F(ListDrag, DroppingACardOnItsOwnSeatOrTheNextStoresNothingAndAShortPressIsNoDrag) {
    ASSERT_EQ(cardsOf("alpha").size(), 3U);
    const std::string first = cardsOf("alpha")[0];
    const std::string second = cardsOf("alpha")[1];

    drag->cardDragChanged(first, {40, card(first).y + 40}, {40, card(first).y + 45});
    EXPECT_FALSE(drag->cardDrag()) << "five points are not yet a drag";

    dropCard(first, card(first).y + 10);
    EXPECT_EQ(began, 1);
    dropCard(first, card(second).y - 2);
    EXPECT_EQ(began, 2);
    EXPECT_FALSE(stored("panelCardOrder"));
    EXPECT_FALSE(stored("panelCardHomes"));
    EXPECT_FALSE(drag->active());
}

TEST_F(ListDrag, ACardDroppedInAnotherGroupGoesHomeThereAtItsSeatAndTheMouseUpOpensNothing) {
    const std::string moved = cardsOf("alpha")[0];
    const std::string beta = cardsOf("beta")[0];
    holdCard(moved, card(beta).y + 10);
    ASSERT_TRUE(drag->cardDrag());
    EXPECT_TRUE(drag->active());
    EXPECT_EQ(drag->cardLift(moved), card(beta).y + 10 - (card(moved).y + 40));
    EXPECT_EQ(drag->cardDrag()->target(), (CardDropResolver::Target{"beta", 0}));
    const std::optional<DropLine> line = drag->dropLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->inset, 6);
    EXPECT_EQ(line->y, card(beta).y - 3 - 1) << "the line sits just above the card it goes before";
    EXPECT_EQ(line->hue, VidavTheme::workspaceHue("beta"));

    drag->cardDragEnded(moved);
    EXPECT_TRUE(drag->dropLatchRaised()) << "the drop's mouse-up is not a click on the card";
    EXPECT_FALSE(drag->active());
    settle();
    EXPECT_FALSE(drag->dropLatchRaised());
    EXPECT_EQ(cardsOf("beta"), (Labels{moved, beta}));
    EXPECT_EQ(cardsOf("alpha").size(), 2U);
    EXPECT_TRUE(stored("panelCardHomes"));
}

TEST_F(ListDrag, ACardDroppedOnAFoldedStripIsAppendedToThatGroup) {
    list->toggleCollapsed("gamma");
    settle();
    const std::string moved = cardsOf("alpha")[1];
    dropCard(moved, head("gamma").y + stripHeight / 2);
    list->toggleCollapsed("gamma");
    settle();
    const Labels gamma = cardsOf("gamma");
    ASSERT_EQ(gamma.size(), 2U);
    EXPECT_NE(std::ranges::find(gamma, moved), gamma.end());
    EXPECT_EQ(PanelCardHomeStore::load(scenario.settings).home(*scenario.state->pinKey(moved)), "gamma");
}

TEST_F(ListDrag, AForeignAppGroupRefusesACardWithItsCaptionAndNoLineAndTheDropStoresNothing) {
    addCodexAppCard("app1");
    const std::string app(PanelGrouping::codexAppHeader);
    ASSERT_EQ(cardsOf(app), Labels{"app1"});
    const std::string moved = cardsOf("alpha")[0];

    holdCard(moved, card("app1").y + 20);
    ASSERT_TRUE(drag->cardDrag());
    EXPECT_EQ(drag->cardDrag()->verdict(), CardDropResolver::Verdict::refused(app));
    EXPECT_FALSE(drag->dropLine());
    const std::optional<DragCaptionPlacement> caption = drag->caption();
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text, *appGroupRefusalCaption("codex"));
    EXPECT_EQ(caption->y, head(app).y + headHeight - 4) << "under the refused header, not the group";
    drag->cardDragEnded(moved);
    EXPECT_FALSE(stored("panelCardOrder"));
    EXPECT_FALSE(stored("panelCardHomes"));

    // The app's own card is reordered in its group only, with the app's mark on the line.
    addCodexAppCard("app2");
    ASSERT_EQ(cardsOf(app).size(), 2U);
    const std::string last = cardsOf(app).back();
    holdCard(last, card(cardsOf(app).front()).y + 2);
    ASSERT_TRUE(drag->cardDrag());
    for (const CardDropResolver::Slot& slot : drag->cardDrag()->candidates)
        EXPECT_EQ(slot.group, app) << "a trailing card has seats in its own section only";
    ASSERT_TRUE(drag->dropLine());
    EXPECT_EQ(drag->dropLine()->hue, VidavTheme::codexMark);
    drag->cardDragEnded(last);
    settle();
    EXPECT_EQ(cardsOf(app).front(), last);
}

TEST_F(ListDrag, ARefusingGroupWithWithheldCardsCoversItsCollapseRowToo) {
    addCodexAppCard("app1");
    addCodexAppCard("app2");
    scenario.prompt("app2");
    scenario.preTool("app2", "Bash");
    scenario.settings.setValue("panelHideWorking", JSONValue(true));
    settle();
    const std::string app(PanelGrouping::codexAppHeader);
    ASSERT_EQ(cardsOf(app), Labels{"app1"});
    const std::string moved = cardsOf("alpha")[0];
    holdCard(moved, card("app1").y + cardHeight + 20);
    ASSERT_TRUE(drag->cardDrag());
    const auto& refused = drag->cardDrag()->refused;
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_EQ(refused[0].frame.height, card("app1").y + cardHeight - head(app).y + 32);
    EXPECT_EQ(drag->cardDrag()->verdict().kind, CardDropResolver::Verdict::Kind::refused);
    drag->cancelCardDrag();

    // Folded, the group draws no collapse row and refuses only its strip.
    list->toggleCollapsed(app);
    settle();
    holdCard(moved, head(app).y + 2);
    ASSERT_TRUE(drag->cardDrag());
    EXPECT_EQ(drag->cardDrag()->refused[0].frame.height, stripHeight);
}

TEST_F(ListDrag, AnUnpinnedCardAimedIntoThePinnedBlockLandsBelowItWithTheCaption) {
    const Labels alpha = cardsOf("alpha");
    pinCard(alpha[2]);
    const Labels pinnedFirst = cardsOf("alpha");
    ASSERT_EQ(pinnedFirst[0], alpha[2]) << "pinned cards lead their group";
    const std::string moved = cardsOf("beta")[0];

    holdCard(moved, card(pinnedFirst[0]).y + 10);
    ASSERT_TRUE(drag->cardDrag());
    EXPECT_EQ(drag->cardDrag()->target(), (CardDropResolver::Target{"alpha", 1}));
    const double snapped = card(pinnedFirst[1]).y - 3;
    ASSERT_TRUE(drag->caption());
    EXPECT_EQ(*drag->caption(), (DragCaptionPlacement{"Pinned stays on top", snapped + 3}));
    drag->cardDragEnded(moved);
    settle();
    EXPECT_EQ(cardsOf("alpha")[0], alpha[2]);
    EXPECT_EQ(cardsOf("alpha")[1], moved);

    // A pinned card is offered only the seats among the pinned ones (and the strips).
    holdCard(alpha[2], card(cardsOf("alpha")[2]).y);
    ASSERT_TRUE(drag->cardDrag());
    for (const CardDropResolver::Slot& slot : drag->cardDrag()->candidates) {
        if (slot.group == "alpha") {
            EXPECT_LE(slot.seat, 1);
        }
    }
    EXPECT_TRUE(drag->cardDrag()->walls.empty());
    drag->cardDragEnded(alpha[2]);
}

TEST_F(ListDrag, GroupDropsKeepToTheirBandAndWriteOnlyTheirOwnStore) {
    const Labels before = groups();
    ASSERT_EQ(before.size(), 4U);
    // Pin two groups: A and B lead, C and D follow.
    pinGroup(before[1]);
    pinGroup(before[0]);
    const Labels order = groups();
    const std::string a = order[0], b = order[1], c = order[2], d = order[3];
    ASSERT_TRUE(list->frame().listSections[1].isUserPinned);
    ASSERT_FALSE(list->frame().listSections[2].isUserPinned);
    const Labels pins = PanelPinsStore::list(PanelPinsStore::workspacesKey, scenario.settings);

    holdGroup(d, head(a).y - 20);
    ASSERT_TRUE(drag->groupDrag());
    const GroupDragState& live = *drag->groupDrag();
    EXPECT_EQ(live.slots[0].y, head(a).y + 2 + 3);
    EXPECT_EQ(drag->groupLift(d), head(a).y - 20 - (head(d).y + 10));
    ASSERT_TRUE(drag->caption());
    EXPECT_EQ(*drag->caption(), (DragCaptionPlacement{"Pinned stays on top", live.slots[2].y + 3}));
    ASSERT_TRUE(drag->dropLine());
    EXPECT_EQ(drag->dropLine()->inset, 12);
    EXPECT_EQ(drag->dropLine()->y, live.slots[2].y - 1);
    drag->groupDragEnded(d);
    list->toggleCollapsed(d);
    EXPECT_FALSE(list->collapsedGroups().contains(d)) << "the tap that ends a drag does not fold";
    settle();
    EXPECT_EQ(groups(), (Labels{a, b, d, c}));
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::workspacesKey, scenario.settings), pins);
    ASSERT_TRUE(stored("panelGroupOrder"));

    const PanelGroupOrder unpinnedOrder = PanelGroupOrderStore::load(scenario.settings);
    dropGroup(a, head(c).y + headHeight + cardHeight);
    settle();
    EXPECT_EQ(groups(), (Labels{b, a, d, c})) << "a pinned group stays among the pinned";
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::workspacesKey, scenario.settings), (Labels{b, a}));
    EXPECT_EQ(PanelGroupOrderStore::load(scenario.settings), unpinnedOrder);
}

TEST_F(ListDrag, AGroupDragStartsLeftOfTheHeadsButtonsAndAFoldedSlotSitsAboveItsStrip) {
    const std::string first = groups()[0];
    const std::string second = groups()[1];
    const double inset = drag->handleInset(first);
    EXPECT_EQ(inset, 35 + 23) << "a workspace head with cards to archive";
    const DragPoint onButtons{rowWidth - inset, head(first).y + 10};
    drag->groupDragChanged(first, onButtons, {onButtons.x, onButtons.y + 30});
    EXPECT_FALSE(drag->groupDrag());

    list->toggleCollapsed(second);
    settle();
    EXPECT_EQ(drag->handleInset(second), 0);
    const DragPoint onStrip{rowWidth - 2, head(second).y + 10};
    drag->groupDragChanged(second, onStrip, {onStrip.x, onStrip.y + 30});
    ASSERT_TRUE(drag->groupDrag());
    EXPECT_EQ(drag->groupDrag()->slots[1].y, head(second).y - 6 + 3);
    drag->groupDragEnded(second);
}

TEST_F(ListDrag, AutoScrollStepsFourPointsPerTickNearAnEdgeAndThePointerKeepsItsPlaceInTheContent) {
    auto surface = std::make_shared<FakeScrollSurface>();
    surface->box = {100, 200, 0, 108};
    drag->scroll().setScrollView(surface);
    const std::string moved = cardsOf("beta")[0];
    holdCard(moved, 110);
    ASSERT_TRUE(drag->cardDrag());
    ASSERT_TRUE(drag->scroll().running());

    scenario.queue.advance(GroupDragScrollHandle::tickInterval);
    EXPECT_EQ(surface->box.offset, 96);
    EXPECT_EQ(drag->cardDrag()->pointerY, 106);
    scenario.queue.advance(GroupDragScrollHandle::tickInterval * 30);
    EXPECT_EQ(surface->box.offset, 0) << "held inside the document";
    EXPECT_EQ(drag->cardDrag()->pointerY, 10);

    // Between the edges nothing scrolls; near the bottom it stops at the end of the document.
    holdCard(moved, 100);
    scenario.queue.advance(GroupDragScrollHandle::tickInterval * 5);
    EXPECT_EQ(surface->box.offset, 0);
    holdCard(moved, 190);
    scenario.queue.advance(GroupDragScrollHandle::tickInterval * 40);
    EXPECT_EQ(surface->box.offset, 108);
    drag->cardDragEnded(moved);
    EXPECT_FALSE(drag->scroll().running());
    const double after = surface->box.offset;
    scenario.queue.advance(GroupDragScrollHandle::tickInterval * 5);
    EXPECT_EQ(surface->box.offset, after);
}

TEST_F(ListDrag, WithoutAScrollViewNothingScrollsAndTheDragStillDrops) {
    {
        auto surface = std::make_shared<FakeScrollSurface>();
        drag->scroll().setScrollView(surface);
    }
    const std::string first = groups()[0];
    const std::string last = groups()[3];
    holdGroup(first, 2);
    scenario.queue.advance(GroupDragScrollHandle::tickInterval * 10);
    EXPECT_EQ(drag->groupDrag()->pointerY, 2);
    holdGroup(first, bottom);
    drag->groupDragEnded(first);
    settle();
    EXPECT_EQ(groups().back(), first);
    EXPECT_EQ(groups()[2], last);
}

TEST_F(ListDrag, ACardDragStartsOverRowsNotMadeAndLandsFarBelowAtTheSeatItsLineShowsOnceTheyAreMade) {
    // Alpha, with three cards, leads; the card dragged is its second.
    while (groups().front() != "alpha") {
        drag->moveGroup("alpha", -1);
        settle();
    }
    const std::string far = groups().back();
    const std::string moved = cardsOf("alpha")[1];
    const std::string target = cardsOf(far)[0];
    const DragRect placedTarget = card(target);
    // A short list view: it made only the rows of the first 200 points.
    reportMade(0, 200);
    holdCard(moved, card(moved).y + 60);
    ASSERT_TRUE(drag->cardDrag()) << "most rows are not made, yet the drag starts";
    EXPECT_EQ(drag->frames().cards.at(target), placedTarget) << "placed as the list will draw it";
    const double lift = *drag->cardLift(moved);

    // The drag's auto-scroll takes the list down; the rows it makes there are drawn lower than they were
    // placed, since the card above the dragged one has grown (its well opened). The dragged row stays made.
    layOut({{"card:" + cardsOf("alpha")[0], 50}});
    ASSERT_EQ(card(target).y, placedTarget.y + 50);
    reportMade(card(target).y - 150, card(target).y + 150, {"card:" + moved});
    EXPECT_EQ(*drag->cardLift(moved), lift - 50) << "the dragged row moved down: it is drawn where it was";

    holdCard(moved, card(target).y + 10);
    EXPECT_EQ(drag->cardDrag()->target(), (CardDropResolver::Target{far, 0}));
    ASSERT_TRUE(drag->dropLine());
    EXPECT_EQ(drag->dropLine()->y, card(target).y - 3 - 1) << "just above the card as the list draws it";
    drag->cardDragEnded(moved);
    settle();
    EXPECT_EQ(cardsOf(far), (Labels{moved, target}));
}

TEST_F(ListDrag, AGroupHeadDragsPastHeadsNotMadeAndLandsWhereItsLineShows) {
    const Labels order = groups();
    ASSERT_EQ(order.size(), 4U);
    reportMade(0, head(order[0]).y + headHeight);
    holdGroup(order[0], head(order[0]).y + 30);
    ASSERT_TRUE(drag->groupDrag()) << "the other heads are not made, yet the drag starts";

    // Scrolled to the end, where the rows made are 40 lower than placed.
    layOut({{"card:" + cardsOf(order[1])[0], 40}});
    reportMade(head(order[2]).y, bottom, {"head:" + order[0]});
    holdGroup(order[0], head(order[3]).y + 2);
    ASSERT_TRUE(drag->dropLine());
    EXPECT_EQ(drag->dropLine()->y, head(order[3]).y + 2 + 3 - 1) << "in the gap above the last head";
    drag->groupDragEnded(order[0]);
    settle();
    EXPECT_EQ(groups(), (Labels{order[1], order[2], order[0], order[3]}));
}

TEST_F(ListDrag, TheDragEndsStoringNothingWhenItsCardOrGroupLeavesTheListOrTheListGoes) {
    const std::string moved = cardsOf("alpha")[0];
    holdCard(moved, card(cardsOf("beta")[0]).y + 10);
    ASSERT_TRUE(drag->cardDrag());
    list->toggleCollapsed("alpha");
    settle();
    EXPECT_FALSE(drag->cardDrag()) << "its group folded: the card is no longer drawn";
    EXPECT_FALSE(drag->scroll().running());
    list->toggleCollapsed("alpha");
    settle();

    holdGroup("gamma", 0);
    ASSERT_TRUE(drag->groupDrag());
    ASSERT_TRUE(scenario.state->panel().archiveSession("c1"));
    settle();
    EXPECT_FALSE(drag->groupDrag()) << "the group's last card went";

    holdCard(moved, 0);
    ASSERT_TRUE(drag->active());
    drag->listGone();
    EXPECT_FALSE(drag->active());
    drag->cardDragEnded(moved);
    EXPECT_FALSE(stored("panelCardOrder"));
    EXPECT_FALSE(stored("panelCardHomes"));
    EXPECT_FALSE(stored("panelGroupOrder"));
}

TEST_F(ListDrag, AccessibilityMovesKeepCardsAndGroupsToTheirBlocksAndStoreTheSameOrders) {
    const Labels alpha = cardsOf("alpha");
    pinCard(alpha[1]);
    const Labels pinned = cardsOf("alpha");
    EXPECT_FALSE(drag->canMoveCard(pinned[0], -1));
    EXPECT_FALSE(drag->canMoveCard(pinned[0], +1)) << "the last pinned card does not go down";
    EXPECT_FALSE(drag->canMoveCard(pinned[1], -1)) << "the first unpinned card does not go up";
    EXPECT_TRUE(drag->canMoveCard(pinned[1], +1));
    EXPECT_FALSE(drag->canMoveCard(pinned[2], +1));
    drag->moveCard(pinned[1], +1);
    settle();
    EXPECT_EQ(cardsOf("alpha"), (Labels{pinned[0], pinned[2], pinned[1]}));
    drag->moveCard(pinned[1], -1);
    settle();
    EXPECT_EQ(cardsOf("alpha"), pinned);

    pinGroup(groups()[2]);
    const Labels order = groups();
    EXPECT_FALSE(drag->canMoveGroup(order[0], -1));
    EXPECT_FALSE(drag->canMoveGroup(order[0], +1)) << "the only pinned group";
    EXPECT_FALSE(drag->canMoveGroup(order[1], -1)) << "the first unpinned group";
    EXPECT_FALSE(drag->canMoveGroup(order[3], +1));
    drag->moveGroup(order[1], +1);
    settle();
    EXPECT_EQ(groups(), (Labels{order[0], order[2], order[1], order[3]}));
    EXPECT_TRUE(stored("panelGroupOrder"));

    // In completion mode nothing moves.
    list->appear(std::string(pinned[2]));
    settle();
    EXPECT_FALSE(drag->canMoveCard(pinned[2], -1));
    EXPECT_FALSE(drag->canMoveGroup(order[2], -1));
    holdCard(pinned[2], 0);
    EXPECT_FALSE(drag->cardDrag());
}

TEST_F(ListDrag, AGroupOrderNamingALabelThatIsNotUTF8IsNotWritten) {
    // Discovery takes a working directory as the system gives it, bytes and all.
    scenario.start("bad", "/work/cafe");
    scenario.state->updateSessions([](SessionMap& sessions) { sessions.at("bad").cwd = "/work/caf\xe9"; });
    settle();
    const Labels before = groups();
    const auto bad = std::ranges::find_if(
        before, [](const std::string& label) { return label.find('\xe9') != std::string::npos; });
    ASSERT_NE(bad, before.end());
    const std::string label = *bad;
    const int delta = bad == before.begin() ? +1 : -1;
    ASSERT_TRUE(drag->canMoveGroup(label, delta));
    drag->moveGroup(label, delta);
    settle();
    EXPECT_FALSE(stored("panelGroupOrder"));
    EXPECT_EQ(groups(), before);
}

TEST(DropLineHue, AppGroupsTakeTheirMarkAndEveryOtherGroupItsWorkspaceHue) {
    const auto trailing = [](std::string label, std::optional<std::string> source) {
        ListSection section;
        section.label = std::move(label);
        section.kind = SectionKind::trailing;
        section.source = std::move(source);
        return section;
    };
    const std::string codexApp(PanelGrouping::codexAppHeader);
    const std::vector<ListSection> sections{
        trailing(codexApp, "claude"), trailing("No workspace \u00b7 Virare", "virare"),
        trailing("No workspace \u00b7 Chat", "claudechat"), trailing("No workspace \u00b7 Terminal", "codex"),
        trailing("No workspace \u00b7 Shell", std::nullopt)};
    EXPECT_EQ(SessionListDrag::dropLineHue(codexApp, sections), VidavTheme::codexMark);
    EXPECT_EQ(SessionListDrag::dropLineHue("No workspace \u00b7 Virare", sections), VidavTheme::textTertiary);
    EXPECT_EQ(SessionListDrag::dropLineHue("No workspace \u00b7 Chat", sections), VidavTheme::textTertiary);
    for (const std::string label : {"No workspace \u00b7 Terminal", "No workspace \u00b7 Shell", "alpha"})
        EXPECT_EQ(SessionListDrag::dropLineHue(label, sections), VidavTheme::workspaceHue(label)) << label;
}

} // namespace
} // namespace vidav
