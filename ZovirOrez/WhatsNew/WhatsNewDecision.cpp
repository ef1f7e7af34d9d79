#include "ZovirOrez/WhatsNew/WhatsNewDecision.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/WhatsNew/MarketingVersion.h"

namespace vidav {

PriorRunEvidence PriorRunEvidence::read(const SettingsBackend& defaults) {
    PriorRunEvidence evidence;
    for (const std::string_view flag : {welcomeSeenKey, updaterLaunchedKey})
        if (defaults.boolean(std::string(flag)).value_or(false))
            evidence.presentKeys.emplace(flag);
    if (defaults.value(std::string(updaterLastCheckKey)))
        evidence.presentKeys.emplace(updaterLastCheckKey);
    return evidence;
}

std::optional<std::string> WhatsNewMarkerStore::settledVersion() const {
    return defaults_.string(std::string(key));
}

bool WhatsNewMarkerStore::claim(std::string_view version) {
    const auto given = MarketingVersion::parse(version);
    if (!given)
        return false;
    if (const auto stored = settledVersion())
        if (const auto settled = MarketingVersion::parse(*stored); settled && !(*settled < *given))
            return false;
    defaults_.setValue(std::string(key), JSONValue(given->description()));
    return true;
}

WhatsNewDecision WhatsNewPresentation::decide(std::string_view runningVersion, bool hasCuratedEntry,
                                              const std::optional<std::string>& settledVersion,
                                              const PriorRunEvidence& priorRun) {
    using Kind = WhatsNewDecision::Kind;
    const auto running = MarketingVersion::parse(runningVersion);
    if (!running)
        return {};
    const auto answer = [&](Kind kind) { return WhatsNewDecision{kind, running->description()}; };
    if (!settledVersion) {
        if (priorRun.hasRunBefore() && hasCuratedEntry)
            return answer(Kind::show);
        return answer(Kind::settleSilently);
    }
    const auto settled = MarketingVersion::parse(*settledVersion);
    if (!settled)
        return answer(Kind::settleSilently);
    if (!(*settled < *running))
        return {};
    return answer(hasCuratedEntry ? Kind::show : Kind::settleSilently);
}

} // namespace vidav
