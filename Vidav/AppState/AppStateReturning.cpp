// The evidence behind the returning-session rule: when a Claude card came back, and when a person last
// interacted with it as its transcript's end tells. The hidden set hides the card as returning when that
// interaction lies more than the return window before its reappearance.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Visibility/SessionFilters.h"

#include <set>
#include <type_traits>
#include <variant>

namespace vidav {

void AppState::stampReturningEvidence(const std::string& sessionId,
                                      const std::optional<std::string>& transcriptPath) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.source != "claude")
        return;
    const std::string path = transcriptPath && !transcriptPath->empty()
                                 ? *transcriptPath
                                 : card->second.transcriptPath.value_or("");
    if (path.empty())
        return;

    // One now for the horizon and the reappearance, so an answer older than the horizon always hides.
    const TimePoint now = clock_();
    const long long hours = settings_.integer("returnWindowHours").value_or(168);
    std::optional<TimePoint> horizon;
    if (const auto window = SessionFilters::returnWindow(hours))
        horizon = now - *window;

    std::set<std::string> keeping{path};
    for (const auto& [id, other] : sessions_)
        if (other.transcriptPath)
            keeping.insert(*other.transcriptPath);
    returningInteractionMemo_.prune(keeping);

    const auto facts = services_.visibility->transcriptFacts(path);
    TranscriptInteraction::Newest answer;
    if (const auto* known = returningInteractionMemo_.answer(path, facts, hours)) {
        answer = *known;
    } else {
        answer = services_.visibility->readNewestRealInteraction(path, horizon);
        returningInteractionMemo_.store(path, facts, hours, answer);
    }

    SessionSnapshot& stamped = card->second;
    stamped.reappearedAt = now;
    const auto interaction = std::visit(
        [](const auto& newest) -> std::optional<TimePoint> {
            if constexpr (std::is_same_v<std::decay_t<decltype(newest)>, TranscriptInteraction::Unknown>)
                return std::nullopt;
            else
                return newest.at;
        },
        answer);
    stamped.lastRealInteractionAt = interaction;
    // The rest phase counts the card's time in its bucket from its last real interaction.
    if (interaction && *interaction < stamped.enteredBucketAt)
        stamped.enteredBucketAt = *interaction;
    notify(AppStateField::sessions);
}

} // namespace vidav
