#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {

std::string AppState::sessionNameKey(const std::string& source, const std::optional<std::string>& cwd,
                                     const std::optional<std::string>& capturedPaneID) {
    if (capturedPaneID && !capturedPaneID->empty())
        return std::string("pane:") + *capturedPaneID;
    return source + "|" + cwd.value_or("");
}

std::optional<std::string> AppState::sessionNameKey(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return std::nullopt;
    if (auto key = appCardKey(sessionId))
        return key;
    const auto& environment = card->second.capturedEnvironment;
    const auto pane = environment.find("HERDR_PANE_ID");
    return sessionNameKey(card->second.source, card->second.cwd,
                          pane == environment.end() ? std::nullopt
                                                    : std::optional<std::string>(pane->second));
}

void AppState::commitRename(const std::string& sessionId, std::string_view text, SettingsBackend& defaults) {
    const auto key = sessionNameKey(sessionId);
    if (!key)
        return;
    const std::string name = trimmed(text);
    const auto stored = SessionNameStore::record(*key, defaults);
    if (name.empty()) {
        if (stored)
            SessionNameStore::clear(*key, defaults);
        updateSessions([&](SessionMap& cards) { cards.at(sessionId).userDisplayName.reset(); });
        scheduleSave();
        return;
    }
    const auto& card = sessions_.at(sessionId);
    const auto pane = sessionPaneNames_.find(sessionId);
    const auto paneName =
        pane == sessionPaneNames_.end() ? std::nullopt : std::optional<std::string_view>(pane->second);
    const bool unchanged =
        stored ? stored->name == name && stored->lastLabel == name : card.cardTitle(paneName) == name;
    if (unchanged)
        return;
    auto records = SessionNameStore::all(defaults);
    SessionNameRecord record = stored.value_or(SessionNameRecord{});
    record.name = name;
    record.updatedAt = clock_();
    record.sessionID = sessionId;
    records[*key] = std::move(record);
    SessionNameStore::write(records, defaults);
    updateSessions([&](SessionMap& cards) { cards.at(sessionId).userDisplayName = name; });
    scheduleSave();
}

void AppState::applyStoredSessionNames(const std::vector<std::string>& ids) {
    const auto records = SessionNameStore::all(settings_);
    if (records.empty() || ids.empty())
        return;
    std::vector<SessionNameClaimant> claimants;
    for (const auto& [id, card] : sessions_) {
        auto key = sessionNameKey(id);
        if (!key)
            continue;
        const auto environment = [&](const char* name) -> std::optional<std::string> {
            const auto found = card.capturedEnvironment.find(name);
            if (found == card.capturedEnvironment.end() || found->second.empty())
                return std::nullopt;
            return found->second;
        };
        claimants.push_back(
            SessionNameClaimant{.sessionID = id,
                                .key = std::move(*key),
                                .isActive = !card.isTombstone && !card.exitSealed && !card.archived,
                                .tabID = environment("HERDR_TAB_ID"),
                                .startTime = card.startTime,
                                .paneID = environment("HERDR_PANE_ID"),
                                .isQuiet = false,
                                .keyIsTheCard = appCardKey(id).has_value()});
    }
    const auto holders = SessionNameStore::holders(records, claimants);
    bool named = false;
    for (const auto& id : ids) {
        const auto held = holders.find(id);
        if (held == holders.end())
            continue;
        const std::string& name = records.at(held->second).name;
        if (sessions_.at(id).userDisplayName != name)
            named = true;
    }
    if (!named)
        return;
    updateSessions([&](SessionMap& cards) {
        for (const auto& id : ids)
            if (const auto held = holders.find(id); held != holders.end())
                cards.at(id).userDisplayName = records.at(held->second).name;
    });
}

} // namespace vidav
