#include "Vidav/Shell/TerminalSectionMigration.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <set>

namespace vidav {
namespace {

using Strings = std::vector<std::string>;

const std::string terminal = "No workspace \u00b7 Terminal";
const std::string codexApp = "No workspace \u00b7 Codex app";
const std::string iterm = "No workspace \u00b7 iTerm2";
const std::string ghostty = "No workspace \u00b7 Ghostty";
const std::string terminalFlag(TerminalSectionMigration::doneFlag);

/// The user's stored values, with every key read kept.
class WatchedDefaults final : public SettingsBackend {
public:
    InMemorySettingsBackend stored;
    mutable std::set<std::string> read;
    std::set<std::string> written;

    std::optional<JSONValue> storedValue(const std::string& key) const override {
        read.insert(key);
        return stored.storedValue(key);
    }
    void setValue(const std::string& key, JSONValue value) override {
        written.insert(key);
        stored.setValue(key, std::move(value));
    }
    void removeValue(const std::string& key) override { stored.removeValue(key); }
};

class TerminalSectionMigrationTests : public ::testing::Test {
protected:
    WatchedDefaults defaults;

    void storeData(const std::string& key, const JSONValue& document) {
        defaults.stored.setValue(key, document.dump());
    }
    JSONValue storedDocument(const std::string& key) {
        return parseJSON(*defaults.stored.string(key)).value();
    }
    void migrate() {
        // The Codex app-section rename has run on every path already.
        defaults.stored.setValue("codexAppSectionMigrated_v1", true);
        TerminalSectionMigration::migrateIfNeeded(defaults);
    }
};

TEST_F(TerminalSectionMigrationTests, OnlyHeadersOfRetiredSectionsAreRetired) {
    for (const auto& label : {iterm, ghostty, std::string("No workspace \u00b7 kitty")})
        EXPECT_TRUE(TerminalSectionMigration::isRetiredLabel(label)) << label;
    for (const auto& label :
         {terminal, codexApp, std::string("No workspace \u00b7 Virare"),
          std::string("No workspace \u00b7 Claude Chat"), std::string("No workspace \u00b7 "),
          std::string("No workspace"), std::string("dev-workspace"), std::string("~/src/app")})
        EXPECT_FALSE(TerminalSectionMigration::isRetiredLabel(label)) << label;
}

TEST_F(TerminalSectionMigrationTests, GroupOrderAndPinsTakeTheTerminalHeaderAtTheFirstRetiredPlace) {
    for (const char* key : {"panelGroupOrder", "pinnedWorkspaces"}) {
        SCOPED_TRACE(key);
        defaults.stored.removeValue(terminalFlag);
        storeData(key, Strings{iterm, "ws", ghostty, codexApp});
        migrate();
        EXPECT_EQ(storedDocument(key), JSONValue(Strings{terminal, "ws", codexApp}));
        storeData(key, Strings{"ws", iterm, terminal});
        defaults.stored.removeValue(terminalFlag);
        migrate();
        EXPECT_EQ(storedDocument(key), JSONValue(Strings{"ws", terminal}));
        EXPECT_EQ(defaults.stored.boolean(terminalFlag), true);
    }
}

TEST_F(TerminalSectionMigrationTests, CollapsedGroupsAreSortedOnlyWhenARetiredOneWasThere) {
    storeData("collapsedPanelGroups", Strings{"zeta", iterm});
    migrate();
    EXPECT_EQ(storedDocument("collapsedPanelGroups"), JSONValue(Strings{terminal, "zeta"}));

    defaults.stored.removeValue(terminalFlag);
    storeData("collapsedPanelGroups", Strings{"zeta", "alpha"});
    migrate();
    EXPECT_EQ(storedDocument("collapsedPanelGroups"), JSONValue(Strings{"zeta", "alpha"}));
}

TEST_F(TerminalSectionMigrationTests, CardOrdersMergeInTheEarlierGroupOrderThenByName) {
    const std::string a = "No workspace \u00b7 Alacritty";
    const std::string b = "No workspace \u00b7 WezTerm";
    const std::string unordered = "No workspace \u00b7 Kaku";
    storeData("panelGroupOrder", Strings{b, "ws", a});
    storeData("panelCardOrder", JSONValue{{a, Strings{"k1", "k2"}},
                                          {b, Strings{"k2", "k3"}},
                                          {unordered, Strings{"k5"}},
                                          {terminal, Strings{"k4"}},
                                          {"ws", Strings{"w1"}}});
    migrate();
    EXPECT_EQ(storedDocument("panelCardOrder"),
              (JSONValue{{terminal, Strings{"k4", "k2", "k3", "k1", "k5"}}, {"ws", Strings{"w1"}}}));
}

TEST_F(TerminalSectionMigrationTests, AMergedCardOrderIsCutTo48Keys) {
    Strings first, second;
    for (int index = 0; index < 30; ++index) {
        first.push_back("i" + std::to_string(index));
        second.push_back("g" + std::to_string(index));
    }
    storeData("panelCardOrder", JSONValue{{iterm, first}, {ghostty, second}});
    migrate();
    const auto merged = storedDocument("panelCardOrder").at(terminal).get<Strings>();
    ASSERT_EQ(merged.size(), TerminalSectionMigration::maxMergedCardKeys);
    EXPECT_EQ(merged.front(), "g0"); // neither in a group order: by name, "Ghostty" first
    EXPECT_EQ(merged.back(), "i17");
}

TEST_F(TerminalSectionMigrationTests, TheFlagIsSetOnEveryPathAndThenNoStoreIsRead) {
    migrate();
    EXPECT_EQ(defaults.written, std::set<std::string>{terminalFlag});

    // Stores that do not decode stay as they were.
    defaults.stored.removeValue(terminalFlag);
    defaults.stored.setValue("panelGroupOrder", std::string("not json"));
    defaults.stored.setValue("panelCardOrder", JSONValue{{iterm, 3}}.dump());
    migrate();
    EXPECT_EQ(defaults.stored.string("panelGroupOrder"), "not json");
    EXPECT_EQ(storedDocument("panelCardOrder"), (JSONValue{{iterm, 3}}));
    EXPECT_EQ(defaults.stored.boolean(terminalFlag), true);

    defaults.read.clear();
    storeData("panelGroupOrder", Strings{iterm});
    migrate();
    EXPECT_EQ(defaults.read, (std::set<std::string>{"codexAppSectionMigrated_v1", terminalFlag}));
    EXPECT_EQ(storedDocument("panelGroupOrder"), JSONValue(Strings{iterm}));
}

} // namespace
} // namespace vidav
