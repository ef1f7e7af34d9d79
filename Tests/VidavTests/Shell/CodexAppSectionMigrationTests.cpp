#include "Vidav/Shell/CodexAppSectionMigration.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using Strings = std::vector<std::string>;

const std::string legacy = "No workspace \u00b7 Codex";
const std::string renamed = "No workspace \u00b7 Codex app";
const std::string flag(CodexAppSectionMigration::doneFlag);

class CodexAppSectionMigrationTests : public ::testing::Test {
protected:
    InMemorySettingsBackend defaults;

    void storeData(const std::string& key, const JSONValue& document) {
        defaults.setValue(key, document.dump());
    }
    JSONValue storedDocument(const std::string& key) { return parseJSON(*defaults.string(key)).value(); }
};

TEST_F(CodexAppSectionMigrationTests, TheLegacyHeaderIsBuiltFromThePanelsNames) {
    EXPECT_EQ(CodexAppSectionMigration::legacyHeader(), legacy);
}

TEST_F(CodexAppSectionMigrationTests, RenamesTheHeaderInTheGroupOrderAndPins) {
    for (const char* key : {"panelGroupOrder", "pinnedWorkspaces"}) {
        SCOPED_TRACE(key);
        defaults.removeValue(flag);
        storeData(key, Strings{legacy, renamed, "Terminal"});
        CodexAppSectionMigration::migrateIfNeeded(defaults);
        EXPECT_EQ(storedDocument(key), JSONValue(Strings{renamed, "Terminal"}));
        EXPECT_EQ(defaults.boolean(flag), true);
    }
}

TEST_F(CodexAppSectionMigrationTests, CollapsedGroupsEndWithTheNewHeaderAndSorted) {
    storeData("collapsedPanelGroups", Strings{"z", legacy, renamed, "a"});
    CodexAppSectionMigration::migrateIfNeeded(defaults);
    EXPECT_EQ(storedDocument("collapsedPanelGroups"), JSONValue(Strings{renamed, "a", "z"}));
}

TEST_F(CodexAppSectionMigrationTests, MergesTheLegacyCardOrderBehindTheNewOne) {
    storeData("panelCardOrder", JSONValue{{"Terminal", Strings{"t"}},
                                          {legacy, Strings{"b", "x", "a", "x"}},
                                          {renamed, Strings{"a", "b"}}});
    CodexAppSectionMigration::migrateIfNeeded(defaults);
    EXPECT_EQ(storedDocument("panelCardOrder"),
              (JSONValue{{"Terminal", Strings{"t"}}, {renamed, Strings{"a", "b", "x", "x"}}}));
}

TEST_F(CodexAppSectionMigrationTests, AMergedCardOrderIsCutTo48Keys) {
    Strings existing, legacyKeys;
    for (int index = 0; index < 30; ++index) {
        existing.push_back("new" + std::to_string(index));
        legacyKeys.push_back("old" + std::to_string(index));
    }
    storeData("panelCardOrder", JSONValue{{legacy, legacyKeys}, {renamed, existing}});
    CodexAppSectionMigration::migrateIfNeeded(defaults);

    const auto merged = storedDocument("panelCardOrder")[renamed].get<Strings>();
    ASSERT_EQ(merged.size(), CodexAppSectionMigration::maxMergedCardKeys);
    EXPECT_EQ(merged.front(), "new0");
    EXPECT_EQ(merged[29], "new29");
    EXPECT_EQ(merged.back(), "old17");
}

TEST_F(CodexAppSectionMigrationTests, LeavesStoresWithoutTheLegacyHeaderByteForByte) {
    const std::string cardOrder = "{ \"Terminal\" : [\"t\"],\n \"" + renamed + "\": [] }";
    const std::string groupOrder = "[\"B\",  \"A\"]";
    const std::string collapsed = "[\"b\", \"a\"]";
    defaults.setValue("panelCardOrder", cardOrder);
    defaults.setValue("panelGroupOrder", groupOrder);
    defaults.setValue("collapsedPanelGroups", collapsed);
    defaults.setValue("pinnedWorkspaces", "not JSON");

    CodexAppSectionMigration::migrateIfNeeded(defaults);
    EXPECT_EQ(defaults.string("panelCardOrder"), cardOrder);
    EXPECT_EQ(defaults.string("panelGroupOrder"), groupOrder);
    EXPECT_EQ(defaults.string("collapsedPanelGroups"), collapsed);
    EXPECT_EQ(defaults.string("pinnedWorkspaces"), "not JSON");
    EXPECT_EQ(defaults.boolean(flag), true) << "set even when nothing needed rewriting";
}

TEST_F(CodexAppSectionMigrationTests, RunsOnce) {
    CodexAppSectionMigration::migrateIfNeeded(defaults);
    EXPECT_EQ(defaults.boolean(flag), true);

    storeData("panelGroupOrder", Strings{legacy});
    CodexAppSectionMigration::migrateIfNeeded(defaults);
    EXPECT_EQ(storedDocument("panelGroupOrder"), JSONValue(Strings{legacy}));
}

} // namespace
} // namespace vidav
