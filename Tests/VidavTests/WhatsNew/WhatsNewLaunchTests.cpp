#include "Vidav/WhatsNew/WhatsNewCatalog.h"
#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

std::optional<std::string> versionOf(const std::optional<WhatsNewEntry>& entry) {
    return entry ? std::optional(entry->version) : std::nullopt;
}

TEST(WhatsNewCatalog, LooksEntriesUpByVersionAndByFamily) {
    const WhatsNewCatalog& catalog = WhatsNewCatalog::shipped();
    struct Case {
        std::string running;
        std::optional<std::string> exact;
        std::optional<std::string> about;
    };
    const std::vector<Case> cases{
        {"1.3", "1.3", "1.3"},
        {"1.3.0", "1.3", "1.3"},
        {"1.3.1", "1.3.1", "1.3.1"},
        {"1.3.2", std::nullopt, "1.3.1"},
        {"1.3.9", std::nullopt, "1.3.1"},
        {"1.2.7", std::nullopt, "1.2"},
        {"1.1", std::nullopt, std::nullopt},
        {"1.4", std::nullopt, std::nullopt},
        {"2.0", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"v1.3", std::nullopt, std::nullopt},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(versionOf(catalog.entry(each.running)), each.exact) << each.running;
        EXPECT_EQ(versionOf(catalog.entryForAbout(each.running)), each.about) << each.running;
    }
    // The first listed wins among equal versions, and an entry whose version does not parse is skipped.
    const WhatsNewCatalog doubled{{{"bad", {}, true}, {"1.5", {}, false}, {"1.5.0", {}, true}}};
    EXPECT_FALSE(doubled.entryForAbout("1.5.2")->showsUsageStatisticsSwitch);
    EXPECT_EQ(doubled.entry("1.5")->version, "1.5");
}

/// A store that counts what is asked of it.
class CountingSettings final : public SettingsBackend {
public:
    std::optional<JSONValue> storedValue(const std::string& key) const override {
        ++reads;
        return inner.storedValue(key);
    }
    void setValue(const std::string& key, JSONValue value) override {
        ++writes;
        inner.setValue(key, std::move(value));
    }
    void removeValue(const std::string& key) override {
        ++writes;
        inner.removeValue(key);
    }

    InMemorySettingsBackend inner;
    mutable int reads = 0;
    int writes = 0;
};

TEST(WhatsNewLaunch, PreparesAndClaimsAsTheLaunchDoes) {
    const JSONValue yes(true);
    struct Case {
        std::string name;
        std::string running;
        std::map<std::string, JSONValue> stored;
        std::optional<std::string> entry;
        std::optional<std::string> markerAfterPrepare;
        bool reshowFlag;
        /// What the launch's claim then answers and leaves as the marker (when an entry was prepared).
        bool shown;
        std::optional<std::string> markerAfterClaim;
    };
    const std::vector<Case> cases{
        {"fresh installation", "1.3.1", {}, std::nullopt, "1.3.1", false, false, "1.3.1"},
        {"upgrade with only the updater's evidence",
         "1.3.1",
         {{"SUHasLaunchedBefore", yes}},
         "1.3.1",
         std::nullopt,
         false,
         true,
         "1.3.1"},
        {"upgrade that saw the first-run window",
         "1.3.1",
         {{"onboarding_v11_seen", yes}},
         "1.3.1",
         std::nullopt,
         false,
         true,
         "1.3.1"},
        {"marker of the last release",
         "1.3.1",
         {{"whats_new_settled_version", JSONValue("1.3")}},
         "1.3.1",
         "1.3",
         false,
         true,
         "1.3.1"},
        {"downgrade",
         "1.3",
         {{"whats_new_settled_version", JSONValue("1.3.1")}},
         std::nullopt,
         "1.3.1",
         false,
         false,
         "1.3.1"},
        {"patch release without its own entry",
         "1.3.2",
         {{"whats_new_settled_version", JSONValue("1.3")}},
         "1.3.1",
         "1.3",
         false,
         true,
         "1.3.2"},
        {"patch release after its family's entry",
         "1.3.2",
         {{"whats_new_settled_version", JSONValue("1.3.1")}},
         std::nullopt,
         "1.3.2",
         false,
         false,
         "1.3.2"},
        {"release without entries",
         "1.4",
         {{"whats_new_settled_version", JSONValue("1.3")}},
         std::nullopt,
         "1.4",
         false,
         false,
         "1.4"},
        {"marker of letters",
         "1.3.1",
         {{"whats_new_settled_version", JSONValue("soon")}},
         std::nullopt,
         "1.3.1",
         false,
         false,
         "1.3.1"},
        {"unseen required disclosure",
         "1.3.1",
         {{"whats_new_settled_version", JSONValue("1.3.1")}, {"usageDisclosureRequired", yes}},
         "1.3.1",
         "1.3.1",
         true,
         true,
         "1.3.1"},
        {"seen disclosure with a stale flag",
         "1.3.1",
         {{"whats_new_settled_version", JSONValue("1.3.1")},
          {"usageDisclosureRequired", yes},
          {"usageDisclosureSeen", yes},
          {"whats_new_disclosure_reshow", yes}},
         std::nullopt,
         "1.3.1",
         false,
         false,
         "1.3.1"},
        {"required disclosure on a release without the switch",
         "1.2.5",
         {{"whats_new_settled_version", JSONValue("1.2")}, {"usageDisclosureRequired", yes}},
         std::nullopt,
         "1.2.5",
         false,
         false,
         "1.2.5"},
        {"running version that does not parse",
         "1.3\n",
         {{"onboarding_v11_seen", yes}},
         std::nullopt,
         std::nullopt,
         false,
         false,
         std::nullopt},
        {"this build's version", "1.0", {}, std::nullopt, "1.0", false, false, "1.0"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        InMemorySettingsBackend defaults;
        for (const auto& [key, value] : each.stored)
            defaults.setValue(key, value);
        const auto entry = WhatsNewLaunch::prepare(defaults, each.running, WhatsNewCatalog::shipped(), false);
        EXPECT_EQ(versionOf(entry), each.entry);
        EXPECT_EQ(defaults.string("whats_new_settled_version"), each.markerAfterPrepare);
        EXPECT_EQ(defaults.boolean("whats_new_disclosure_reshow").value_or(false), each.reshowFlag);
        if (!entry)
            continue;
        EXPECT_EQ(WhatsNewLaunch::claimForShowing(defaults, each.running), each.shown);
        EXPECT_EQ(defaults.string("whats_new_settled_version"), each.markerAfterClaim);
        EXPECT_FALSE(defaults.storedValue("whats_new_disclosure_reshow"));
        // The next launch of the same release owes nothing more, unless the disclosure is still unseen.
        EXPECT_EQ(
            WhatsNewLaunch::prepare(defaults, each.running, WhatsNewCatalog::shipped(), false).has_value(),
            each.reshowFlag);
    }
}

TEST(WhatsNewLaunch, AFixtureRunReadsAndWritesNothing) {
    CountingSettings defaults;
    defaults.inner.setValue("onboarding_v11_seen", JSONValue(true));
    EXPECT_FALSE(WhatsNewLaunch::prepare(defaults, "1.3.1", WhatsNewCatalog::shipped(), true));
    EXPECT_EQ(defaults.reads, 0);
    EXPECT_EQ(defaults.writes, 0);
}

} // namespace
} // namespace vidav
