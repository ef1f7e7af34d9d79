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

} // namespace vidav
