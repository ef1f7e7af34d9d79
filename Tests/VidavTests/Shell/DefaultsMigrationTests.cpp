#include "Vidav/Shell/DefaultsMigration.h"

#include "TestSupport.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vidav {
namespace {

const std::string doneFlag(DefaultsMigration::doneFlag);

TEST(DefaultsMigrationTests, CopiesOnlyWhatTheTargetLacksAndNeverItsOwnFlag) {
    InMemorySettingsBackend target;
    target.setValue("sessionTimeout", 45);
    const JSONValue old = {
        {"sessionTimeout", 90}, {doneFlag, false}, {"soundBoot", false}, {"panelGroupOrder", "[\"A\"]"}};

    DefaultsMigration::migrateDomainIfNeeded(target, old);
    EXPECT_EQ(target.integer("sessionTimeout"), 45) << "the user's value stays";
    EXPECT_EQ(target.boolean("soundBoot"), false);
    EXPECT_EQ(target.string("panelGroupOrder"), "[\"A\"]");
    EXPECT_EQ(target.boolean(doneFlag), true) << "the old domain's flag is skipped, ours is set";

    // Once done, a later run copies nothing.
    DefaultsMigration::migrateDomainIfNeeded(target, JSONValue{{"betaUpdates", true}});
    EXPECT_EQ(target.value("betaUpdates"), std::nullopt);
}

TEST(DefaultsMigrationTests, SetsTheFlagWhenThereIsNothingToCopy) {
    const struct {
        const char* name;
        std::optional<JSONValue> old;
    } cases[] = {
        {"no old domain", std::nullopt},
        {"every key already set", JSONValue{{"soundBoot", false}}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        InMemorySettingsBackend target;
        target.setValue("soundBoot", true);
        DefaultsMigration::migrateDomainIfNeeded(target, each.old);
        EXPECT_EQ(target.boolean(doneFlag), true);
        EXPECT_EQ(target.boolean("soundBoot"), true);
    }
}

TEST(DefaultsMigrationTests, MustRunBeforeTheDefaultsAreRegistered) {
    const JSONValue old = {{"sessionTimeout", 90}};

    InMemorySettingsBackend migratedFirst;
    DefaultsMigration::migrateDomainIfNeeded(migratedFirst, old);
    SettingsManager::registerDefaults(migratedFirst);
    EXPECT_EQ(migratedFirst.integer("sessionTimeout"), 90);

    // A registered default counts as a value, so the other order loses the user's setting.
    InMemorySettingsBackend registeredFirst;
    SettingsManager::registerDefaults(registeredFirst);
    DefaultsMigration::migrateDomainIfNeeded(registeredFirst, old);
    EXPECT_EQ(registeredFirst.integer("sessionTimeout"), 360);
}

TEST(DefaultsMigrationTests, ReadsThePreviousApplicationsSettingsFile) {
    const auto oldPath = FileSettingsBackend::pathForDomain("vidav-previous-test");
    std::filesystem::create_directories(oldPath.parent_path());
    testing::writeFile(oldPath, R"({"soundVolume": 20})");

    InMemorySettingsBackend target;
    DefaultsMigration::migrateIfNeeded(target, std::string("vidav-previous-test"));
    EXPECT_EQ(target.integer("soundVolume"), 20);
    EXPECT_EQ(target.boolean(doneFlag), true);
    std::filesystem::remove_all(oldPath.parent_path());

    InMemorySettingsBackend fresh;
    DefaultsMigration::migrateIfNeeded(fresh, std::string("vidav-previous-test"));
    EXPECT_EQ(fresh.boolean(doneFlag), true) << "set even when the old domain is absent";
}

} // namespace
} // namespace vidav
