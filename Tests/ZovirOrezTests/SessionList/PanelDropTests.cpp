// Where dragged group headers and cards drop: the snapper's slots and band, and the card resolver's
// candidates, verdict and target.
#include "ZovirOrez/SessionList/CardDropResolver.h"
#include "ZovirOrez/SessionList/GroupDropSnapper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Slot = GroupDropSnapper::Slot;
using Kind = CardDropResolver::Slot::Kind;

const std::vector<Slot> kFourSlots{{0, 13}, {1, 63}, {2, 113}, {3, 163}};

TEST(PanelDropTests, HeaderSlotsSitHalfAGapBelowEachHeaderAndTheContentBottom) {
    EXPECT_EQ(GroupDropSnapper::slots(std::vector<double>{10, 60, 110}, 160, 6), kFourSlots);
    EXPECT_TRUE(GroupDropSnapper::slots({}, 500, 6).empty());
}

TEST(PanelDropTests, SnappingStaysInTheBandAndFlagsOnlyItsTopEdge) {
    struct Case {
        const char* name;
        double pointer;
        GroupDropSnapper::Band band;
        Slot slot;
        bool clamped;
    };
    const std::vector<Case> cases{
        {"above a band 1..<3: its top slot, held back", 0, {1, 3}, {1, 63}, true},
        {"below the band: the slot after its last group is admissible", 200, {1, 3}, {3, 163}, false},
        {"inside the band", 110, {1, 3}, {2, 113}, false},
        {"a band at the top never flags", 0, {0, 2}, {0, 13}, false},
        {"a band at the top, far below", 900, {0, 2}, {2, 113}, false},
        {"halfway between two slots: the upper one", 88, {0, 4}, {1, 63}, false},
        {"a band past the slots clamps to the last", 0, {7, 9}, {3, 163}, true},
        {"an upside-down band is its lower slot alone", 163, {2, 1}, {2, 113}, false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(GroupDropSnapper::snap(each.pointer, kFourSlots, 1, each.band), each.slot) << each.name;
        EXPECT_EQ(GroupDropSnapper::snapInBand(each.pointer, kFourSlots, 1, each.band),
                  (GroupDropSnapper::Snapped{each.slot, each.clamped}))
            << each.name;
    }
}

TEST(PanelDropTests, AGroupsDestinationSkipsItsOwnSlotAndTheNext) {
    const std::vector<std::pair<int, std::optional<int>>> cases{
        {2, std::nullopt}, {3, std::nullopt}, {5, 4}, {0, 0}};
    for (const auto& [slot, destination] : cases)
        EXPECT_EQ(GroupDropSnapper::destination(slot, 2), destination) << slot;
}

const std::vector<CardDropResolver::DrawnGroup> kDrawnGroups{
    {"A", {"p1", "c1", "c2"}, 1, false},
    {"B", {"b1", "b2"}, 0, true},
    {"C", {"d1"}, 0, false},
};

TEST(PanelDropTests, CandidatesKeepPinnedAndUnpinnedCardsInTheirOwnRuns) {
    using Candidate = CardDropResolver::Slot;
    EXPECT_EQ(CardDropResolver::candidates(kDrawnGroups, false), (std::vector<Candidate>{
                                                                     {"A", 1, Kind::beforeCard, "c1"},
                                                                     {"A", 2, Kind::beforeCard, "c2"},
                                                                     {"A", 3, Kind::pastLast, ""},
                                                                     {"B", 0, Kind::strip, ""},
                                                                     {"C", 0, Kind::beforeCard, "d1"},
                                                                     {"C", 1, Kind::pastLast, ""},
                                                                 }));
    EXPECT_EQ(CardDropResolver::candidates(kDrawnGroups, true), (std::vector<Candidate>{
                                                                    {"A", 0, Kind::beforeCard, "p1"},
                                                                    {"A", 1, Kind::pastLast, ""},
                                                                    {"B", 0, Kind::strip, ""},
                                                                    {"C", 0, Kind::pastLast, ""},
                                                                }));
    const std::vector<CardDropResolver::DrawnGroup> empty{{"E", {}, 0, false}};
    for (const bool pinned : {false, true})
        EXPECT_EQ(CardDropResolver::candidates(empty, pinned),
                  (std::vector<Candidate>{{"E", 0, Kind::pastLast, ""}}));
}

TEST(PanelDropTests, ADropTargetsAnotherSeatOrGroupOrNothingWhenTheCardWouldNotMove) {
    using Target = CardDropResolver::Target;
    struct Case {
        CardDropResolver::Slot slot;
        std::optional<Target> target;
    };
    // Dragging c1, which sits at seat 1 of A.
    const std::vector<Case> cases{
        {{"A", 1, Kind::beforeCard, "c1"}, std::nullopt},
        {{"A", 2, Kind::beforeCard, "c2"}, std::nullopt},
        {{"A", 3, Kind::pastLast, ""}, Target{"A", 2}},
        {{"A", 0, Kind::beforeCard, "p1"}, Target{"A", 0}},
        {{"C", 0, Kind::beforeCard, "d1"}, Target{"C", 0}},
        {{"B", 0, Kind::strip, ""}, Target{"B", std::nullopt}},
        {{"A", 0, Kind::strip, ""}, std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(CardDropResolver::target(each.slot, "A", 1), each.target)
            << each.slot.group << " seat " << each.slot.seat;
}

TEST(PanelDropTests, TheVerdictPrefersARefusingGroupThenTheNearestSlotAndFlagsAPinnedWall) {
    using Verdict = CardDropResolver::Verdict;
    const std::vector<CardDropResolver::RefusedGroup> refused{{"Chat", {0, 200, 100, 50}},
                                                              {"Codex", {0, 200, 300, 80}}};
    const std::vector<CardDropResolver::PinnedWall> walls{{"A", 40, 120}};
    struct Case {
        const char* name;
        CardDropResolver::Point pointer;
        std::vector<Slot> slots;
        Verdict verdict;
    };
    const std::vector<Slot> underPointer{{0, 210}, {1, 300}};
    const std::vector<Slot> nearWall{{0, 120.3}, {1, 170}};
    const std::vector<Slot> offWall{{0, 120.6}, {1, 170}};
    const std::vector<Slot> tied{{0, 90}, {1, 110}, {2, 130}};
    const std::vector<Slot> strayIndex{{5, 100}, {0, 150}, {1, 400}};
    const std::vector<Case> cases{
        {"a refusing frame beats a slot right under the pointer",
         {10, 210},
         underPointer,
         Verdict::refused("Chat")},
        {"the first refusing frame that holds the pointer",
         {150, 210},
         underPointer,
         Verdict::refused("Codex")},
        {"min edges are inside", {0, 200}, underPointer, Verdict::refused("Chat")},
        {"max edges are outside", {300, 279}, underPointer, Verdict::seat(1, false)},
        {"the bottom edge is outside", {10, 280}, underPointer, Verdict::seat(1, false)},
        {"pointer above the wall, seat on its bottom", {10, 100}, nearWall, Verdict::seat(0, true)},
        {"pointer below the wall", {10, 125}, nearWall, Verdict::seat(0, false)},
        {"seat more than half a point from the wall", {10, 100}, offWall, Verdict::seat(0, false)},
        {"equal distances go to the earlier slot", {10, 100}, tied, Verdict::seat(0, false)},
        {"a slot index outside the list is never chosen", {10, 100}, strayIndex, Verdict::seat(0, false)},
    };
    for (const auto& each : cases)
        EXPECT_EQ(CardDropResolver::verdict(each.pointer, each.slots, 0, refused, walls), each.verdict)
            << each.name;
}

TEST(PanelDropTests, AnEmptySlotListIsRefusedByAnAssertion) {
#ifndef NDEBUG
    EXPECT_DEATH((void)GroupDropSnapper::snap(0, {}, 0, {0, 1}), "");
    EXPECT_DEATH((void)CardDropResolver::verdict({0, 0}, {}, 0, {}, {}), "");
    const std::vector<CardDropResolver::DrawnGroup> overlong{{"A", {"k"}, 2, false}};
    EXPECT_DEATH((void)CardDropResolver::candidates(overlong, false), "");
#else
    GTEST_SKIP() << "assertions are compiled out";
#endif
}

} // namespace
} // namespace vidav
