// The evidence behind the returning-session rule: when a Claude card came back, and when a person last
// interacted with it as its transcript's end tells. The hidden set hides the card as returning when that
// interaction lies more than the return window before its reappearance.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Visibility/SessionFilters.h"

#include <memory>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace vidav {
namespace {

/// The generation map is pruned of cards that are gone once it holds more keys than this.
constexpr std::size_t returningGenerationPruneAt = 128;

std::optional<TimePoint> interactionOf(const TranscriptInteraction::Newest& answer) {
    return std::visit(
        [](const auto& newest) -> std::optional<TimePoint> {
            if constexpr (std::is_same_v<std::decay_t<decltype(newest)>, TranscriptInteraction::Unknown>)
                return std::nullopt;
            else
                return newest.at;
        },
        answer);
}

} // namespace

std::optional<AppState::ReturningEvidenceRequest>
AppState::returningEvidenceRequest(const std::string& sessionId,
                                   const std::optional<std::string>& transcriptPath) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.source != "claude")
        return std::nullopt;
    const std::string path = transcriptPath && !transcriptPath->empty()
                                 ? *transcriptPath
                                 : card->second.transcriptPath.value_or("");
    if (path.empty())
        return std::nullopt;

    ReturningEvidenceRequest request;
    request.key = sessionId;
    request.path = path;
    // One now for the horizon and the reappearance, so an answer older than the horizon always hides.
    request.now = clock_();
    request.windowHours = settings_.integer("returnWindowHours").value_or(168);
    if (const auto window = SessionFilters::returnWindow(request.windowHours))
        request.horizon = request.now - *window;
    request.startTime = card->second.startTime;
    request.lastRealInteractionAt = card->second.lastRealInteractionAt;
    request.enteredBucketAt = card->second.enteredBucketAt;

    if (returningEvidenceGeneration_.size() > returningGenerationPruneAt)
        std::erase_if(returningEvidenceGeneration_,
                      [this](const auto& entry) { return !sessions_.contains(entry.first); });
    request.generation = ++returningEvidenceGeneration_[sessionId];

    std::set<std::string> keeping{path};
    for (const auto& [id, other] : sessions_)
        if (other.transcriptPath)
            keeping.insert(*other.transcriptPath);
    returningInteractionMemo_.prune(keeping);

    request.facts = services_.visibility->transcriptFacts(path);
    return request;
}

bool AppState::applyReturningEvidence(const ReturningEvidenceRequest& request,
                                      const TranscriptInteraction::Newest& answer) {
    SessionSnapshot& stamped = sessions_.at(request.key);
    const auto before =
        std::tuple(stamped.reappearedAt, stamped.lastRealInteractionAt, stamped.enteredBucketAt);
    stamped.reappearedAt = request.now;
    // A stamp that lands later than it was asked leaves alone what happened to the card meanwhile: a person's
    // prompt is newer evidence than the transcript read before it, and a card that changed buckets counts its
    // time there from that change.
    const auto interaction = interactionOf(answer);
    if (stamped.lastRealInteractionAt == request.lastRealInteractionAt)
        stamped.lastRealInteractionAt = interaction;
    // The rest phase counts the card's time in its bucket from its last real interaction.
    if (stamped.enteredBucketAt == request.enteredBucketAt && interaction &&
        *interaction < stamped.enteredBucketAt)
        stamped.enteredBucketAt = *interaction;
    notify(AppStateField::sessions);
    return before != std::tuple(stamped.reappearedAt, stamped.lastRealInteractionAt, stamped.enteredBucketAt);
}

void AppState::stampReturningEvidence(const std::string& sessionId,
                                      const std::optional<std::string>& transcriptPath) {
    const auto request = returningEvidenceRequest(sessionId, transcriptPath);
    if (!request)
        return;
    TranscriptInteraction::Newest answer;
    if (const auto* known =
            returningInteractionMemo_.answer(request->path, request->facts, request->windowHours)) {
        answer = *known;
    } else {
        answer = services_.visibility->readNewestRealInteraction(request->path, request->horizon);
        returningInteractionMemo_.store(request->path, request->facts, request->windowHours, answer);
    }
    (void)applyReturningEvidence(*request, answer);
}

void AppState::queueReturningEvidence(const std::string& sessionId) {
    auto request = returningEvidenceRequest(sessionId, std::nullopt);
    if (!request)
        return;
    if (const auto* known =
            returningInteractionMemo_.answer(request->path, request->facts, request->windowHours)) {
        (void)applyReturningEvidence(*request, *known);
        return;
    }
    if (!returningEvidenceQueue_)
        returningEvidenceQueue_ = std::make_unique<SerialQueue>("returning-evidence");
    // The state outlives the queue's thread (its destructor joins it), so `this` is only touched on the main
    // thread, behind the lifetime token; the read goes through the service the request was made with.
    returningEvidenceQueue_->async([this, request = std::move(*request), visibility = services_.visibility,
                                    alive = std::weak_ptr<bool>(alive_), mainQueue = &mainQueue_] {
        TranscriptInteraction::Newest answer =
            visibility->readNewestRealInteraction(request.path, request.horizon);
        if (alive.expired())
            return;
        mainQueue->post([this, alive, request, answer = std::move(answer)] {
            const auto token = alive.lock();
            if (token && *token)
                acceptQueuedReturningEvidence(request, answer);
        });
    });
}

void AppState::acceptQueuedReturningEvidence(const ReturningEvidenceRequest& request,
                                             const TranscriptInteraction::Newest& answer) {
    const auto latest = returningEvidenceGeneration_.find(request.key);
    if (latest == returningEvidenceGeneration_.end() || latest->second != request.generation)
        return;
    const auto card = sessions_.find(request.key);
    if (card == sessions_.end()) {
        returningEvidenceGeneration_.erase(latest);
        return;
    }
    const SessionSnapshot& current = card->second;
    if (current.source != "claude" || current.startTime != request.startTime ||
        current.transcriptPath != request.path)
        return;
    returningInteractionMemo_.store(request.path, request.facts, request.windowHours, answer);
    if (!applyReturningEvidence(request, answer))
        return;
    refreshDerivedState(clock_());
    scheduleSave();
}

void AppState::waitForReturningEvidenceReads() {
    if (returningEvidenceQueue_)
        returningEvidenceQueue_->waitUntilIdle();
}

} // namespace vidav
