// Whether this launch shows what's new, and which version it records: the settled marker, the traces of
// an earlier run that tell an upgrade from a fresh installation, and the decision over both.
#pragma once

#include "ZovirOrez/Onboarding/OnboardingPresentationStore.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

class SettingsBackend;

/// Which signs of an earlier run the settings hold.
struct PriorRunEvidence {
    static constexpr std::string_view welcomeSeenKey = OnboardingPresentationStore::key;
    /// The software-update framework's own keys. No such framework runs on this desktop, so they are only
    /// found in settings carried over from elsewhere.
    static constexpr std::string_view updaterLaunchedKey = "SUHasLaunchedBefore";
    static constexpr std::string_view updaterLastCheckKey = "SULastCheckTime";
    static constexpr std::array<std::string_view, 3> keys{welcomeSeenKey, updaterLaunchedKey,
                                                          updaterLastCheckKey};

    std::set<std::string> presentKeys;

    bool hasRunBefore() const { return !presentKeys.empty(); }
    bool operator==(const PriorRunEvidence&) const = default;

    /// The two flags count when true, the last-check time when anything is stored under it.
    [[nodiscard]] static PriorRunEvidence read(const SettingsBackend& defaults);
};

/// The newest version whose what's new has been dealt with. It only moves forward.
class WhatsNewMarkerStore {
public:
    static constexpr std::string_view key = "whats_new_settled_version";

    explicit WhatsNewMarkerStore(SettingsBackend& defaults) : defaults_(defaults) {}

    /// The stored text, as stored.
    [[nodiscard]] std::optional<std::string> settledVersion() const;
    /// Records `version` unless it does not parse or the stored marker parses and is not older.
    void settle(std::string_view version) { (void)claim(version); }
    /// The same, telling whether the marker was written.
    [[nodiscard]] bool claim(std::string_view version);

private:
    SettingsBackend& defaults_;
};

struct WhatsNewDecision {
    enum class Kind {
        settleSilently, ///< record the version, show nothing
        show,           ///< show the curated entry
        nothing,
    };
    Kind kind = Kind::nothing;
    /// The running version's trimmed text; empty for `nothing`.
    std::string version;

    bool operator==(const WhatsNewDecision&) const = default;
};

namespace WhatsNewPresentation {

/// A running version that does not parse decides nothing. Without a marker a fresh installation settles
/// silently (it gets the first-run window instead) and an upgrade shows its entry; a marker that does not
/// parse is settled over; a marker not older than the running version leaves everything as it is.
[[nodiscard]] WhatsNewDecision decide(std::string_view runningVersion, bool hasCuratedEntry,
                                      const std::optional<std::string>& settledVersion,
                                      const PriorRunEvidence& priorRun);

} // namespace WhatsNewPresentation

} // namespace vidav
