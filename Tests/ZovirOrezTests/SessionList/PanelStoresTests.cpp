// The five panel stores share one stored form, so their tests share one fixture.
#include "TestSupport.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/SessionList/PanelCardHomeStore.h"
#include "ZovirOrez/SessionList/PanelCardOrderStore.h"
#include "ZovirOrez/SessionList/PanelCollapseStore.h"
#include "ZovirOrez/SessionList/PanelGroupOrderStore.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vidav {
namespace {

using Strings = std::vector<std::string>;

class PanelStoresTests : public ::testing::Test {
protected:
    InMemorySettingsBackend defaults;

    void storeData(const std::string& key, const JSONValue& document) {
        defaults.setValue(key, document.dump());
    }
    JSONValue storedDocument(const std::string& key) { return parseJSON(*defaults.string(key)).value(); }
};

TEST_F(PanelStoresTests, AFreshInstallationReadsEveryKeyAsEmpty) {
    EXPECT_EQ(PanelCardOrderStore::load(defaults), PanelCardOrder::none());
    EXPECT_EQ(PanelCardHomeStore::load(defaults), PanelCardHomes::none());
    EXPECT_EQ(PanelGroupOrderStore::load(defaults), PanelGroupOrder::none());
    EXPECT_TRUE(PanelCollapseStore::load(defaults).empty());
    EXPECT_TRUE(PanelPinsStore::list(PanelPinsStore::sessionsKey, defaults).empty());
    EXPECT_TRUE(PanelPinsStore::list(PanelPinsStore::workspacesKey, defaults).empty());
}

TEST_F(PanelStoresTests, ValuesOfTheWrongShapeReadAsEmpty) {
    const JSONValue wrong[] = {
        JSONValue("A"),                              // a plain string, not JSON data
        JSONValue(3),                                // no data at all
        JSONValue(JSONValue::array({"A"})),          // an array stored as such, not as data
        JSONValue("{\"A\": 1}"),                     // data of another shape
        JSONValue("[\"A\", 2]"),                     // an array with a number in it
        JSONValue("{\"A\": [\"k\"], \"B\": \"k\"}"), // an object with a string where a list belongs
    };
    for (const auto& value : wrong) {
        SCOPED_TRACE(value.dump());
        for (const char* key : {"panelCardOrder", "panelCardHomes", "panelGroupOrder", "collapsedPanelGroups",
                                "pinnedSessions", "pinnedWorkspaces"})
            defaults.setValue(key, value);
        EXPECT_EQ(PanelCardOrderStore::load(defaults), PanelCardOrder::none());
        EXPECT_EQ(PanelCardHomeStore::load(defaults), PanelCardHomes::none());
        EXPECT_EQ(PanelGroupOrderStore::load(defaults), PanelGroupOrder::none());
        EXPECT_TRUE(PanelCollapseStore::load(defaults).empty());
        EXPECT_TRUE(PanelPinsStore::list(PanelPinsStore::sessionsKey, defaults).empty());
        EXPECT_TRUE(PanelPinsStore::list(PanelPinsStore::workspacesKey, defaults).empty());
    }

    // Left in place until the next write replaces it.
    defaults.setValue("pinnedWorkspaces", "W");
    EXPECT_EQ(defaults.string("pinnedWorkspaces"), "W");
    PanelPinsStore::toggle("A", PanelPinsStore::workspacesKey, defaults);
    EXPECT_EQ(storedDocument("pinnedWorkspaces"), JSONValue::array({"A"}));
}

TEST_F(PanelStoresTests, StoredDocumentsLoadAsTheirValues) {
    storeData("panelCardOrder", JSONValue{{"G", Strings{"b", "a", "b"}}, {"H", Strings{}}});
    storeData("panelCardHomes", JSONValue{{"card", "G"}});
    storeData("panelGroupOrder", Strings{"A", "B", "A"});

    EXPECT_EQ(PanelCardOrderStore::load(defaults).byGroup,
              (std::map<std::string, Strings>{{"G", {"b", "a", "b"}}, {"H", {}}}));
    EXPECT_EQ(PanelCardHomeStore::load(defaults).byKey, (std::map<std::string, std::string>{{"card", "G"}}));
    EXPECT_EQ(PanelGroupOrderStore::load(defaults).labels, (Strings{"A", "B"}));
}

TEST_F(PanelStoresTests, CollapsedGroupsAreStoredSorted) {
    storeData("collapsedPanelGroups", Strings{"b", "c", "b"});
    EXPECT_EQ(PanelCollapseStore::load(defaults), (std::set<std::string>{"b", "c"}));

    PanelCollapseStore::toggle("a", defaults);
    EXPECT_EQ(storedDocument("collapsedPanelGroups"), JSONValue(Strings{"a", "b", "c"}));
    PanelCollapseStore::toggle("a", defaults);
    EXPECT_EQ(storedDocument("collapsedPanelGroups"), JSONValue(Strings{"b", "c"}));
    PanelCollapseStore::toggle("\u00e9", defaults);
    PanelCollapseStore::toggle("Z", defaults);
    EXPECT_EQ(storedDocument("collapsedPanelGroups"), JSONValue(Strings{"Z", "b", "c", "\u00e9"}))
        << "sorted by code point";
}

TEST_F(PanelStoresTests, PinsGoToTheFrontAndUnpinningRemovesEveryCopy) {
    storeData("pinnedSessions", Strings{"x", "y"});
    PanelPinsStore::toggle("E", PanelPinsStore::sessionsKey, defaults);
    EXPECT_EQ(storedDocument("pinnedSessions"), JSONValue(Strings{"E", "x", "y"}));

    storeData("pinnedSessions", Strings{"x", "y", "x"});
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::sessionsKey, defaults), (Strings{"x", "y", "x"}));
    PanelPinsStore::toggle("x", PanelPinsStore::sessionsKey, defaults);
    EXPECT_EQ(storedDocument("pinnedSessions"), JSONValue(Strings{"y"}));
}

TEST_F(PanelStoresTests, AppCardsAndManagedWorktreesNeverComeBackPinned) {
    const auto home = VidavHome::current().standardizedPath;
    const std::string managed = "codex|" + home + "/Documents/Codex/abc";
    const Strings stored = {"claudechat|1",
                            "a",
                            "virare|2",
                            managed,
                            "codex|" + home + "/Documents/Codex",
                            "codex|" + home + "/Documents/Codexer",
                            "codex|/elsewhere",
                            "a"};
    storeData("pinnedSessions", stored);
    storeData("pinnedWorkspaces", stored);

    const Strings kept = {"a", "codex|" + home + "/Documents/Codexer", "codex|/elsewhere", "a"};
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::sessionsKey, defaults), kept);
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::workspacesKey, defaults), stored)
        << "workspaces are not filtered";

    PanelPinsStore::toggle("virare|9", PanelPinsStore::sessionsKey, defaults);
    EXPECT_EQ(
        storedDocument("pinnedSessions"),
        JSONValue(Strings{"virare|9", "a", "codex|" + home + "/Documents/Codexer", "codex|/elsewhere", "a"}))
        << "the toggle writes the filtered list back";
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::sessionsKey, defaults), kept);
    PanelPinsStore::toggle("virare|9", PanelPinsStore::sessionsKey, defaults);
    EXPECT_EQ(storedDocument("pinnedSessions").front(), "virare|9") << "stored again, never read back";
}

TEST_F(PanelStoresTests, AWorkspaceMovesOnlyAmongPinnedLabels) {
    storeData("pinnedWorkspaces", Strings{"A", "B", "C"});

    PanelPinsStore::moveWorkspace("C", 0, {"A", "B", "C"}, defaults);
    EXPECT_EQ(PanelPinsStore::list(PanelPinsStore::workspacesKey, defaults), (Strings{"C", "A", "B"}));

    const struct {
        const char* name;
        std::string label;
        Strings drawn;
    } unchanged[] = {
        {"a drawn label is not pinned", "A", {"A", "X"}},
        {"the label is not pinned", "X", {"A", "X"}},
        {"the label is not drawn", "A", {"B", "C"}},
    };
    for (const auto& each : unchanged) {
        SCOPED_TRACE(each.name);
        const auto before = defaults.string("pinnedWorkspaces");
        PanelPinsStore::moveWorkspace(each.label, 1, each.drawn, defaults);
        EXPECT_EQ(defaults.string("pinnedWorkspaces"), before);
    }
}

TEST_F(PanelStoresTests, TheArrangementRoundTripsThroughTheSettingsFileAsPlainJSON) {
    testing::TemporaryDirectory folder;
    const auto path = folder.path() / "settings.json";
    const PanelGroupOrder order(Strings{"api", "No workspace \u00b7 Codex app", "caf\u00e9 \"q\""});
    const PanelCardOrder cards{{{"api", {"s1", "codexapp:t-1"}}, {"No workspace \u00b7 Terminal", {"x"}}}};
    const PanelCardHomes homes{{{"claude|/work/app", "api"}, {"editor", "No workspace \u00b7 Terminal"}}};
    {
        FileSettingsBackend file(path);
        PanelGroupOrderStore::save(file, order);
        PanelCardOrderStore::save(file, cards);
        PanelCardHomeStore::save(file, homes);
    }
    const FileSettingsBackend reread(path);
    EXPECT_EQ(PanelGroupOrderStore::load(reread), order);
    EXPECT_EQ(PanelCardOrderStore::load(reread), cards);
    EXPECT_EQ(PanelCardHomeStore::load(reread), homes);
    // Each key holds its document as text: an array of labels, and objects of key lists and labels.
    EXPECT_EQ(parseJSON(*reread.string("panelGroupOrder")).value(), JSONValue(order.labels));
    EXPECT_EQ(parseJSON(*reread.string("panelCardOrder")).value(),
              (JSONValue{{"No workspace \u00b7 Terminal", {"x"}}, {"api", {"s1", "codexapp:t-1"}}}));
    EXPECT_EQ(parseJSON(*reread.string("panelCardHomes")).value(),
              (JSONValue{{"claude|/work/app", "api"}, {"editor", "No workspace \u00b7 Terminal"}}));
    const std::string check = "python3 -m json.tool '" + path.string() + "' > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0) << testing::readFile(path);
}

} // namespace
} // namespace vidav
