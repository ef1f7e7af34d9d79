// Which live cards claim the stored names and with what evidence, the desktop-app cards' names moved to
// their own keys, and stored names judged by the labels of the herdr tabs they were given in.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Session/HeadlessRun.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {

std::optional<std::string> AppState::herdrTabID(const SessionSnapshot& card, const HerdrWitnessAgent* row) {
    return HerdrChannel::tabID(card, row, DesktopChatHosts::isClaudeDesktopHostedCard(card));
}

std::vector<SessionNameClaimant>
AppState::sessionNameClaimants(const std::map<std::string, HerdrWitnessAgent>& rows) const {
    const std::set<std::string> hidden = hiddenSessionIds();
    std::vector<SessionNameClaimant> claimants;
    claimants.reserve(sessions_.size());
    for (const auto& [id, card] : sessions_) {
        auto key = sessionNameKey(id);
        if (!key)
            continue;
        const auto row = rows.find(id);
        auto tabID = herdrTabID(card, row == rows.end() ? nullptr : &row->second);
        claimants.push_back(SessionNameClaimant{
            .sessionID = id,
            .key = std::move(*key),
            .isActive = !card.isTombstone && !card.exitSealed && !card.archived,
            .tabID = std::move(tabID),
            .startTime = card.startTime,
            .paneID = row == rows.end() ? std::nullopt : std::optional<std::string>(row->second.paneID),
            .isQuiet = HeadlessRun::isHeadless(card) || hidden.contains(id),
            .keyIsTheCard = appCardKey(id).has_value()});
    }
    return claimants;
}

SessionNameStore::Records AppState::sessionNamesMigratingAppCards(SettingsBackend& defaults) const {
    SessionNameStore::Records records = SessionNameStore::all(defaults);
    if (records.empty())
        return records;
    std::vector<SessionNameStore::AppCardMove> moves;
    std::set<std::string> terminalSeats;
    for (const auto& [id, card] : sessions_) {
        std::optional<std::string> pane;
        if (!DesktopChatHosts::isClaudeDesktopHostedCard(card))
            if (const auto captured = card.capturedEnvironment.find("HERDR_PANE_ID");
                captured != card.capturedEnvironment.end())
                pane = captured->second;
        std::string seat = sessionNameKey(card.source, card.cwd, pane);
        const auto thread = services_.desktopChat->codexAppThreadId(id, card);
        std::optional<std::string> cardKey;
        if (card.source == "claudechat" || card.source == "virare")
            cardKey = id;
        else if (thread)
            cardKey = std::string(StatusDriverRouting::codexAppSessionPrefix) + *thread;
        if (!cardKey) {
            terminalSeats.insert(std::move(seat));
            continue;
        }
        std::set<std::string> owners{id, *cardKey};
        if (thread)
            owners.insert(*thread);
        moves.push_back({*cardKey, std::move(seat), std::move(owners), card.startTime});
    }
    if (moves.empty())
        return records;
    SessionNameStore::Records moved = SessionNameStore::migrated(records, std::move(moves), terminalSeats);
    if (moved != records)
        SessionNameStore::write(moved, defaults);
    return moved;
}

void AppState::reconcileStoredNames(
    SettingsBackend& defaults, std::optional<TimePoint> notNewerThan,
    const std::function<std::optional<std::string>(const std::string&)>& observedLabel) {
    const SessionNameStore::Records snapshot = SessionNameStore::all(defaults);
    const auto remember = [&](const std::string& key, SessionNameRecord record, const std::string& label) {
        auto records = SessionNameStore::all(defaults);
        record.lastLabel = label;
        records.insert_or_assign(key, std::move(record));
        SessionNameStore::write(records, defaults);
    };
    for (const auto& [key, record] : snapshot) {
        if (!record.tabID)
            continue;
        const auto label = observedLabel(*record.tabID);
        if (!label || (notNewerThan && record.updatedAt > *notNewerThan))
            continue;
        if (!record.lastLabel) {
            remember(key, record, *label);
        } else if (canonicallyEqual(*label, *record.lastLabel)) {
            continue;
        } else if (canonicallyEqual(*label, record.name)) {
            remember(key, record, *label);
        } else {
            // The tab was renamed outside the application: the name it was given no longer stands.
            SessionNameStore::clear(key, defaults);
        }
    }
}

} // namespace vidav
