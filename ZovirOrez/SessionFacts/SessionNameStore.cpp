#include "ZovirOrez/SessionFacts/SessionNameStore.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace vidav {
namespace {

using namespace std::chrono;

/// 2001-01-01T00:00:00Z, the origin of the stored "updatedAt".
constexpr TimePoint referenceDate = sys_days{2001y / January / 1};

const Logger& log() {
    static const Logger logger("SessionNameStore");
    return logger;
}

} // namespace

JSONValue SessionNameRecord::toJSON() const {
    JSONValue json = JSONValue::object();
    json["name"] = name;
    if (tabID)
        json["tabID"] = *tabID;
    if (lastLabel)
        json["lastLabel"] = *lastLabel;
    json["updatedAt"] = SessionNameStore::referenceSeconds(updatedAt);
    if (sessionID)
        json["sessionID"] = *sessionID;
    return json;
}

void SessionNameRecord::decodeFields(JSONReader& reader) {
    reader.required("name", name);
    reader.optional("tabID", tabID);
    reader.optional("lastLabel", lastLabel);
    double seconds = 0;
    reader.required("updatedAt", seconds);
    // A time past what a time point holds would overflow on the way in.
    if (!reader.failed() && !(std::abs(seconds) < 9.0e9))
        reader.fail("updatedAt: out of range");
    updatedAt = SessionNameStore::fromReferenceSeconds(reader.failed() ? 0 : seconds);
    reader.optional("sessionID", sessionID);
}

JSONDecoded<SessionNameRecord> SessionNameRecord::fromJSON(const JSONValue& json) {
    return decodeJSON<SessionNameRecord>(json);
}

namespace SessionNameStore {

double referenceSeconds(TimePoint time) {
    return duration<double>(time - referenceDate).count();
}

// Whole seconds and the milliseconds after them apart: the seconds as a double times a billion would lose
// the nanoseconds' last bits.
TimePoint fromReferenceSeconds(double seconds) {
    const double whole = std::floor(seconds);
    const auto millis = std::llround((seconds - whole) * 1000);
    return referenceDate + std::chrono::seconds(static_cast<std::int64_t>(whole)) + milliseconds(millis);
}

TimePoint storedTime(TimePoint time) {
    return referenceDate + round<milliseconds>(time - referenceDate);
}

Records all(const SettingsBackend& defaults) {
    const auto stored = defaults.value(std::string(defaultsKey));
    if (!stored || !stored->is_string())
        return {};
    const auto parsed = parseJSON(stored->get_ref<const std::string&>());
    if (!parsed || !parsed->is_object())
        return {};
    Records records;
    for (auto entry = parsed->begin(); entry != parsed->end(); ++entry) {
        if (auto decoded = SessionNameRecord::fromJSON(*entry))
            records.emplace(entry.key(), std::move(*decoded));
        else
            log().error("dropped the stored name under one key: " + decoded.error().message);
    }
    return records;
}

std::optional<SessionNameRecord> record(std::string_view key, const SettingsBackend& defaults) {
    const Records records = all(defaults);
    const auto found = records.find(std::string(key));
    if (found == records.end())
        return std::nullopt;
    return found->second;
}

void write(const Records& records, SettingsBackend& defaults) {
    JSONValue json = JSONValue::object();
    for (const auto& [key, record] : records)
        json[key] = record.toJSON();
    defaults.setValue(std::string(defaultsKey), compactJSON(json));
}

void clear(std::string_view key, SettingsBackend& defaults) {
    Records records = all(defaults);
    if (records.erase(std::string(key)) > 0)
        write(records, defaults);
}

void prune(TimePoint now, SettingsBackend& defaults) {
    Records records = all(defaults);
    const auto dropped =
        std::erase_if(records, [&](const auto& entry) { return now - entry.second.updatedAt > maxAge; });
    if (dropped > 0)
        write(records, defaults);
}

namespace {

/// Whether `candidate` ranks strictly above `best` for the record under a key.
bool ranksAbove(const SessionNameClaimant& candidate, const SessionNameClaimant& best,
                const std::optional<std::string>& pane, const SessionNameRecord& record) {
    if (pane) {
        const bool candidateInPane = candidate.paneID == pane;
        const bool bestInPane = best.paneID == pane;
        if (candidateInPane != bestInPane)
            return candidateInPane;
    }
    if (candidate.isQuiet != best.isQuiet)
        return !candidate.isQuiet;
    if (record.tabID) {
        const bool candidateInTab = candidate.tabID == record.tabID;
        const bool bestInTab = best.tabID == record.tabID;
        if (candidateInTab != bestInTab)
            return candidateInTab;
    }
    if (candidate.startTime != best.startTime)
        return candidate.startTime > best.startTime;
    return candidate.sessionID < best.sessionID;
}

const SessionNameClaimant* best(const std::vector<const SessionNameClaimant*>& list,
                                const std::optional<std::string>& pane, const SessionNameRecord& record) {
    const SessionNameClaimant* chosen = nullptr;
    for (const SessionNameClaimant* candidate : list)
        if (!chosen || ranksAbove(*candidate, *chosen, pane, record))
            chosen = candidate;
    return chosen;
}

bool passesGate(const SessionNameClaimant& claimant, const std::optional<std::string>& pane,
                const SessionNameRecord& record) {
    const bool startedAfterName = claimant.startTime > record.updatedAt;
    if (pane)
        return !record.sessionID || claimant.keyIsTheCard || startedAfterName;
    if (claimant.keyIsTheCard)
        return true;
    if (record.tabID && claimant.tabID != record.tabID)
        return false;
    return !record.sessionID || startedAfterName;
}

} // namespace

std::map<std::string, std::string> holders(const Records& records,
                                           const std::vector<SessionNameClaimant>& claimants) {
    std::map<std::string, const SessionNameClaimant*> bySession;
    for (const SessionNameClaimant& claimant : claimants)
        bySession[claimant.sessionID] = &claimant;
    std::set<std::string> recordedLiveIDs;
    for (const auto& [key, record] : records)
        if (record.sessionID && bySession.contains(*record.sessionID))
            recordedLiveIDs.insert(*record.sessionID);

    std::map<std::string, std::string> result;
    std::set<std::string> taken;
    // A std::map iterates its keys in ascending order.
    for (const auto& [key, record] : records) {
        if (!record.sessionID)
            continue;
        const auto own = bySession.find(*record.sessionID);
        if (own != bySession.end() && own->second->isActive && !result.contains(*record.sessionID)) {
            result[*record.sessionID] = key;
            taken.insert(key);
        }
    }

    for (const auto& [key, record] : records) {
        if (taken.contains(key))
            continue;
        const SessionNameClaimant* own = nullptr;
        if (record.sessionID)
            if (const auto found = bySession.find(*record.sessionID); found != bySession.end())
                own = found->second;
        if (own && own->isActive)
            continue;
        std::optional<std::string> pane;
        if (key.starts_with("pane:"))
            pane = key.substr(5);

        std::vector<const SessionNameClaimant*> candidates, active, loud;
        for (const SessionNameClaimant& claimant : claimants) {
            if (claimant.key != key || result.contains(claimant.sessionID) ||
                recordedLiveIDs.contains(claimant.sessionID) || !passesGate(claimant, pane, record))
                continue;
            candidates.push_back(&claimant);
            if (claimant.isActive) {
                active.push_back(&claimant);
                if (!claimant.isQuiet)
                    loud.push_back(&claimant);
            }
        }
        const SessionNameClaimant* holder = best(loud, pane, record);
        if (!holder && own && !result.contains(own->sessionID))
            holder = own;
        if (!holder)
            holder = best(active, pane, record);
        if (!holder)
            holder = best(candidates, pane, record);
        if (holder)
            result[holder->sessionID] = key;
    }
    return result;
}

Records migrated(Records records, std::vector<AppCardMove> moves,
                 const std::set<std::string>& terminalSeats) {
    std::stable_sort(moves.begin(), moves.end(),
                     [](const AppCardMove& a, const AppCardMove& b) { return a.cardKey < b.cardKey; });
    for (const AppCardMove& move : moves) {
        std::vector<std::string> sources;
        for (const auto& [key, record] : records)
            if (key != move.cardKey && record.sessionID && move.ownerIDs.contains(*record.sessionID) &&
                (key == move.seatKey || key.starts_with("session:")))
                sources.push_back(key);
        for (const std::string& source : sources) {
            auto node = records.extract(source);
            const auto existing = records.find(move.cardKey);
            if (existing != records.end() && existing->second.updatedAt >= node.mapped().updatedAt)
                continue; // the card's own name is newer: the moved one is discarded
            records.insert_or_assign(move.cardKey, std::move(node.mapped()));
        }
        if (!move.seatKey.starts_with("pane:") && !terminalSeats.contains(move.seatKey))
            if (const auto seat = records.find(move.seatKey);
                seat != records.end() && !seat->second.sessionID && !seat->second.tabID &&
                seat->second.updatedAt >= move.startTime)
                records.erase(seat);
    }
    return records;
}

} // namespace SessionNameStore
} // namespace vidav
