// The names the user gave cards, kept under keys that outlive one session id, and which card holds which.
#pragma once

#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class JSONReader;
class SettingsBackend;

/// One stored name.
struct SessionNameRecord {
    std::string name;
    std::optional<std::string> tabID;     ///< the herdr tab the named card sat in
    std::optional<std::string> lastLabel; ///< the last label that tab was seen to show
    TimePoint updatedAt{};
    std::optional<std::string> sessionID; ///< the card that was named

    bool operator==(const SessionNameRecord&) const = default;

    /// "updatedAt" as fractional seconds since 2001-01-01T00:00:00Z.
    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<SessionNameRecord> fromJSON(const JSONValue& json);
    void decodeFields(JSONReader& reader);
};

/// One live card that could hold a name.
struct SessionNameClaimant {
    std::string sessionID;
    std::string key;       ///< the card's current name key
    bool isActive = false; ///< neither a tombstone, sealed at exit, nor archived
    std::optional<std::string> tabID;
    TimePoint startTime{};
    std::optional<std::string> paneID;
    bool isQuiet = false;      ///< a headless run, or hidden from the panel
    bool keyIsTheCard = false; ///< the key names this very card, not a place others can occupy

    bool operator==(const SessionNameClaimant&) const = default;
};

namespace SessionNameStore {

/// The settings key of the stored names.
inline constexpr std::string_view defaultsKey = "sessionDisplayNames";
/// How long a name outlives its last change.
inline constexpr Duration maxAge = std::chrono::seconds(2'592'000);

using Records = std::map<std::string, SessionNameRecord>;

/// A desktop-app card whose own key differs from the seat the ordinary rule gives its session.
struct AppCardMove {
    std::string cardKey;
    std::string seatKey;
    std::set<std::string> ownerIDs; ///< session id, card key and, for a Codex app card, its thread id
    TimePoint startTime{};

    bool operator==(const AppCardMove&) const = default;
};

/// Seconds between 2001-01-01T00:00:00Z and `time`, and back to the millisecond.
double referenceSeconds(TimePoint time);
TimePoint fromReferenceSeconds(double seconds);
/// `time` as a record written with referenceSeconds keeps it: to the millisecond, which the seconds carry
/// back exactly. Every stamp a stored record (a name, a creature rule) takes goes through it, so a record
/// read back equals the one written.
TimePoint storedTime(TimePoint time);

/// The records, decoded one by one: a record that does not decode is dropped, the others stay. A value
/// that is missing or no JSON object of records reads as none.
Records all(const SettingsBackend& defaults);
std::optional<SessionNameRecord> record(std::string_view key, const SettingsBackend& defaults);
/// Replaces the whole stored value.
void write(const Records& records, SettingsBackend& defaults);
/// Removes one record; writes only when there was one.
void clear(std::string_view key, SettingsBackend& defaults);
/// Drops records older than `maxAge` (exactly that old stays); writes only when one was dropped.
void prune(TimePoint now, SettingsBackend& defaults);

/// Which live card holds which stored name: session id to name key. A record's own live, active session
/// holds it first; other keys go to the best claimant sitting under the key that passes the gate.
std::map<std::string, std::string> holders(const Records& records,
                                           const std::vector<SessionNameClaimant>& claimants);

/// The records with those of the moved app cards under their own card keys, and stale anonymous seat names
/// written after the app card started removed.
Records migrated(Records records, std::vector<AppCardMove> moves, const std::set<std::string>& terminalSeats);

} // namespace SessionNameStore
} // namespace vidav
