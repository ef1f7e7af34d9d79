#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/WhatsNew/WhatsNewDecision.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Kind = WhatsNewDecision::Kind;

TEST(WhatsNewMarkerStore, MovesOnlyForwardAndOverwritesWhatIsNotAVersion) {
    struct Case {
        std::optional<std::string> stored;
        std::string given;
        bool written;
        std::optional<std::string> after;
    };
    const std::vector<Case> cases{
        {std::nullopt, " 1.3.1\t", true, "1.3.1"}, {"1.3", "1.3.1", true, "1.3.1"},
        {"1.3.1", "1.3", false, "1.3.1"},          {"1.3", "1.3.0", false, "1.3"},
        {"letters", "1.2", true, "1.2"},           {"1.3", "v1.4", false, "1.3"},
        {std::nullopt, "", false, std::nullopt},
    };
    for (const Case& each : cases) {
        InMemorySettingsBackend defaults;
        if (each.stored)
            defaults.setValue(std::string(WhatsNewMarkerStore::key), JSONValue(*each.stored));
        WhatsNewMarkerStore store(defaults);
        EXPECT_EQ(store.claim(each.given), each.written) << each.given;
        EXPECT_EQ(store.settledVersion(), each.after) << each.given;
    }
}

TEST(PriorRunEvidence, CountsTrueFlagsAndAnyLastCheckTime) {
    InMemorySettingsBackend defaults;
    EXPECT_FALSE(PriorRunEvidence::read(defaults).hasRunBefore());
    defaults.setValue("onboarding_v11_seen", JSONValue(false));
    defaults.setValue(std::string(PriorRunEvidence::updaterLaunchedKey), JSONValue("yes"));
    EXPECT_FALSE(PriorRunEvidence::read(defaults).hasRunBefore());
    defaults.setValue(std::string(PriorRunEvidence::updaterLastCheckKey), JSONValue("2026-01-01"));
    defaults.setValue("onboarding_v11_seen", JSONValue(true));
    EXPECT_EQ(
        PriorRunEvidence::read(defaults).presentKeys,
        (std::set<std::string>{"onboarding_v11_seen", std::string(PriorRunEvidence::updaterLastCheckKey)}));
}

TEST(WhatsNewPresentation, DecidesByMarkerEvidenceAndEntry) {
    PriorRunEvidence none, some;
    some.presentKeys.insert("onboarding_v11_seen");
    struct Case {
        std::string running;
        std::optional<std::string> settled;
        bool priorRun;
        bool curated;
        WhatsNewDecision expected;
    };
    const std::vector<Case> cases{
        {"v1.3", std::nullopt, true, true, {}},
        {"1.3\n", "1.2", true, true, {}},
        {" 1.3.1", std::nullopt, false, true, {Kind::settleSilently, "1.3.1"}},
        {"1.3.1", std::nullopt, true, true, {Kind::show, "1.3.1"}},
        {"1.3.1", std::nullopt, true, false, {Kind::settleSilently, "1.3.1"}},
        {"1.3.1", "abc", false, true, {Kind::settleSilently, "1.3.1"}},
        {"1.3", "1.3.1", true, true, {}},
        {"1.3.0", "1.3", true, true, {}},
        {"1.3.2", "1.3", false, true, {Kind::show, "1.3.2"}},
        {"1.4", "1.3", true, false, {Kind::settleSilently, "1.4"}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(WhatsNewPresentation::decide(each.running, each.curated, each.settled,
                                               each.priorRun ? some : none),
                  each.expected)
            << each.running << " over " << each.settled.value_or("none");
}

} // namespace
} // namespace vidav
