// The user's stored group order, card order and card homes: moves, appends and the 48-entry bound.
#include "ZovirOrez/SessionList/PanelCardHomes.h"
#include "ZovirOrez/SessionList/PanelCardOrder.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Strings = std::vector<std::string>;

Strings numberedLabels(const std::string& prefix, int count) {
    Strings labels;
    for (int index = 0; index < count; ++index)
        labels.push_back(prefix + std::to_string(index));
    return labels;
}

TEST(PanelManualOrderTests, AGroupMoveKeepsUndrawnLabelsBehindTheDrawnLabelTheyFollowed) {
    struct Case {
        const char* name;
        Strings order;
        std::string label;
        std::ptrdiff_t index;
        Strings drawn;
        Strings result;
    };
    const std::vector<Case> cases{
        {"B to the top of A, B", {"X", "A", "Y", "B", "Z"}, "B", 0, {"A", "B"}, {"X", "B", "Z", "A", "Y"}},
        {"a label that is not drawn changes nothing", {"X", "A", "B"}, "X", 0, {"A", "B"}, {"X", "A", "B"}},
        {"an index past the end moves it last among the drawn",
         {"A", "B", "C"},
         "A",
         9,
         {"A", "B", "C"},
         {"B", "C", "A"}},
        {"a negative index moves it first", {}, "C", -4, {"A", "B", "C"}, {"C", "A", "B"}},
        {"drawn labels the order never held join it", {"Q"}, "A", 1, {"A", "B"}, {"Q", "B", "A"}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(PanelGroupOrder(each.order).moved(each.label, each.index, each.drawn).labels, each.result)
            << each.name;
}

TEST(PanelManualOrderTests, AnOrderIsBoundedToFortyEightShedingUndrawnLabelsFromTheEnd) {
    // 60 labels, every sixth one drawn: the 10 drawn stay, the undrawn go from the end down to 48.
    const Strings order = numberedLabels("L", 60);
    Strings drawn;
    for (int index = 0; index < 60; index += 6)
        drawn.push_back(order[static_cast<std::size_t>(index)]);
    const auto moved = PanelGroupOrder(order).moved("L54", 0, drawn).labels;
    ASSERT_EQ(moved.size(), PanelGroupOrder::capacity);
    for (const auto& label : drawn)
        EXPECT_NE(std::find(moved.begin(), moved.end(), label), moved.end()) << label;
    // L54 leads its riders L55…L59 to the front; the undrawn labels shed are the last twelve of the rest.
    EXPECT_EQ(Strings(moved.begin(), moved.begin() + 7),
              (Strings{"L54", "L55", "L56", "L57", "L58", "L59", "L0"}));
    EXPECT_EQ(moved.back(), "L48");
    EXPECT_EQ(std::find(moved.begin(), moved.end(), "L47"), moved.end());

    // More drawn labels than room: the first 48 stay.
    const Strings many = numberedLabels("D", 50);
    EXPECT_EQ(PanelGroupOrder().moved("D0", 0, many).labels, Strings(many.begin(), many.begin() + 48));
}

TEST(PanelManualOrderTests, RanksAreTheFirstPositionOrTheGreatestInt) {
    const PanelGroupOrder order(Strings{"A", "B", "A", "C"});
    EXPECT_EQ(order.labels, (Strings{"A", "B", "C"}));
    EXPECT_EQ(order.rank("C"), 2);
    EXPECT_EQ(order.rank("Z"), INT_MAX);
    const PanelCardOrder cards{{{"G", {"k1", "k2"}}}};
    EXPECT_EQ(cards.rank("k2", "G"), 1);
    EXPECT_EQ(cards.rank("k2", "H"), INT_MAX);
    EXPECT_EQ(cards.rank("k3", "G"), INT_MAX);
}

TEST(PanelManualOrderTests, CardMovesAppendsAndRemovals) {
    const Strings full = numberedLabels("k", 48);
    const Strings almost = numberedLabels("k", 47);
    struct Case {
        const char* name;
        PanelCardOrder before;
        std::function<PanelCardOrder(const PanelCardOrder&)> change;
        std::map<std::string, Strings> after;
    };
    Strings fullThenNew(full.begin() + 1, full.end());
    fullThenNew.push_back("new");
    Strings almostThenNew = almost;
    almostThenNew.push_back("new");
    const std::vector<Case> cases{
        {"appending to 48 keys drops the first",
         {{{"G", full}}},
         [](const auto& order) { return order.appended("new", "G"); },
         {{"G", fullThenNew}}},
        {"appending to 47 keys keeps them all",
         {{{"G", almost}}},
         [](const auto& order) { return order.appended("new", "G"); },
         {{"G", almostThenNew}}},
        {"appending a key already there moves it last",
         {{{"G", {"a", "b", "a"}}}},
         [](const auto& order) { return order.appended("a", "G"); },
         {{"G", {"b", "a"}}}},
        {"a card from elsewhere at seat -3 goes first",
         {{{"G", {"a", "b", "c"}}}},
         [](const auto& order) {
             return order.moved("x", "G", -3, {"a", "b", "c"});
         },
         {{"G", {"x", "a", "b", "c"}}}},
        {"a card from elsewhere at seat 99 goes last",
         {},
         [](const auto& order) {
             return order.moved("x", "G", 99, {"a", "b", "c"});
         },
         {{"G", {"a", "b", "c", "x"}}}},
        {"a move inside the group keeps undrawn keys behind the key they followed",
         {{{"G", {"a", "hidden", "b", "c"}}, {"H", {"a"}}}},
         [](const auto& order) {
             return order.moved("c", "G", 0, {"a", "b", "c"});
         },
         {{"G", {"c", "a", "hidden", "b"}}, {"H", {"a"}}}},
        {"removing the only key removes the entry",
         {{{"G", {"a"}}, {"H", {"a"}}}},
         [](const auto& order) { return order.removing("a", "G"); },
         {{"H", {"a"}}}},
        {"removing from a group without a list changes nothing",
         {{{"H", {"a"}}}},
         [](const auto& order) { return order.removing("a", "G"); },
         {{"H", {"a"}}}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.change(each.before).byGroup, each.after) << each.name;
}

TEST(PanelManualOrderTests, HomesAreSetReplacedAndReleased) {
    const auto homes = PanelCardHomes::none().moving("k", "A").moving("k", "B").moving("j", "A");
    EXPECT_EQ(homes.home("k"), "B");
    EXPECT_EQ(homes.releasing("k").home("k"), std::nullopt);
    EXPECT_EQ(homes.releasing("missing"), homes);
}

} // namespace
} // namespace vidav
