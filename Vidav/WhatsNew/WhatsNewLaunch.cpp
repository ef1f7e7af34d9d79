#include "Vidav/WhatsNew/WhatsNewLaunch.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/WhatsNew/MarketingVersion.h"
#include "ZovirOrez/WhatsNew/WhatsNewDecision.h"

#include <string>

namespace vidav::WhatsNewLaunch {
namespace {

void removeIfStored(SettingsBackend& defaults, std::string_view key) {
    if (defaults.storedValue(std::string(key)))
        defaults.removeValue(std::string(key));
}

bool flag(const SettingsBackend& defaults, std::string_view key) {
    return defaults.boolean(std::string(key)).value_or(false);
}

} // namespace

std::optional<WhatsNewEntry> prepare(SettingsBackend& defaults, std::string_view runningVersion,
                                     const WhatsNewCatalog& catalog, bool isFixtureRun) {
    if (isFixtureRun)
        return std::nullopt;
    WhatsNewMarkerStore marker(defaults);
    const std::optional<std::string> settled = marker.settledVersion();

    // A patch release without an entry of its own presents its family's newest entry to a user who has not
    // seen that entry yet.
    std::optional<WhatsNewEntry> curated = catalog.entry(runningVersion);
    if (!curated) {
        if (auto newest = catalog.entryForAbout(runningVersion)) {
            const auto entryVersion = MarketingVersion::parse(newest->version);
            const auto settledVersion = settled ? MarketingVersion::parse(*settled) : std::nullopt;
            if (entryVersion && (!settledVersion || *settledVersion < *entryVersion))
                curated = std::move(newest);
        }
    }

    const WhatsNewDecision decision = WhatsNewPresentation::decide(runningVersion, curated.has_value(),
                                                                   settled, PriorRunEvidence::read(defaults));
    if (decision.kind == WhatsNewDecision::Kind::show) {
        removeIfStored(defaults, disclosureReshowKey);
        return curated;
    }
    if (decision.kind == WhatsNewDecision::Kind::settleSilently)
        marker.settle(decision.version);

    if (flag(defaults, disclosureRequiredKey) && !flag(defaults, disclosureSeenKey)) {
        if (auto disclosure = catalog.entryForAbout(runningVersion);
            disclosure && disclosure->showsUsageStatisticsSwitch) {
            defaults.setValue(std::string(disclosureReshowKey), JSONValue(true));
            return disclosure;
        }
    }
    removeIfStored(defaults, disclosureReshowKey);
    return std::nullopt;
}

bool claimForShowing(SettingsBackend& defaults, std::string_view runningVersion) {
    if (WhatsNewMarkerStore(defaults).claim(runningVersion))
        return true;
    if (!flag(defaults, disclosureReshowKey))
        return false;
    defaults.removeValue(std::string(disclosureReshowKey));
    return true;
}

} // namespace vidav::WhatsNewLaunch
