#include "Vidav/Visibility/ReturningChannel.h"

#include <algorithm>

#include "Vidav/Visibility/SessionFilters.h"
#include "Vidav/Visibility/SessionVisibility.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace vidav {
namespace {

std::optional<TimePoint> returningInteractionOf(const TranscriptInteraction::Newest& answer) {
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

ReturningChannel::ReturningChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

std::optional<ReturningChannel::Request>
ReturningChannel::request(const std::string& sessionId, const std::optional<std::string>& transcriptPath) {
    const SessionSnapshot* card = store_.card(sessionId);
    // A remote card's transcript is a file on its host: the path its payload names is never read here.
    if (card == nullptr || card->source != "claude" || card->isRemote())
        return std::nullopt;
    const std::string path =
        transcriptPath && !transcriptPath->empty() ? *transcriptPath : card->transcriptPath.value_or("");
    if (path.empty())
        return std::nullopt;

    Request request;
    request.key = sessionId;
    request.path = path;
    // One now for the horizon and the reappearance, so an answer older than the horizon always hides.
    request.now = links_.clock();
    request.windowHours = links_.settings->integer("returnWindowHours").value_or(168);
    if (const auto window = SessionFilters::returnWindow(request.windowHours))
        request.horizon = request.now - *window;
    request.startTime = card->startTime;
    request.lastRealInteractionAt = card->lastRealInteractionAt;
    request.enteredBucketAt = card->enteredBucketAt;

    prune(path);
    request.generation = generation_[sessionId] = ++lastGeneration_;

    request.facts = links_.visibility->transcriptFacts(path);
    return request;
}

void ReturningChannel::prune(const std::string& asked) {
    // Only the cards changed since the last look are looked at, so taking cards in costs each card its own
    // work alone.
    const CardChanges changes = store_.changesFor(CardChangeTracker::Reader::returning);
    if (changes.all()) {
        followed_.clear();
        followers_.clear();
        std::erase_if(generation_, [this](const auto& entry) { return !store_.contains(entry.first); });
        for (const auto& [key, card] : store_.cards())
            follow(key, card.transcriptPath.value_or(""));
        for (const auto& [path, entry] : memo_.entries())
            unfollowed_.insert(path);
    } else {
        changes.visit(
            store_.cards(),
            [this](const std::string& key, const SessionSnapshot& card) {
                follow(key, card.transcriptPath.value_or(""));
            },
            [this](const std::string& key) {
                generation_.erase(key);
                follow(key, "");
            });
    }
    for (auto path = unfollowed_.begin(); path != unfollowed_.end();) {
        if (*path == asked) {
            ++path;
            continue;
        }
        if (!followers_.contains(*path))
            memo_.forget(*path);
        path = unfollowed_.erase(path);
    }
}

void ReturningChannel::follow(const std::string& key, std::string path) {
    const auto before = followed_.find(key);
    if (before != followed_.end()) {
        if (before->second == path)
            return;
        const auto count = followers_.find(before->second);
        if (--count->second == 0) {
            unfollowed_.insert(before->second);
            followers_.erase(count);
        }
        followed_.erase(before);
    }
    if (path.empty())
        return;
    ++followers_[path];
    followed_.emplace(key, std::move(path));
}

void ReturningChannel::remember(const std::string& path, const std::optional<TranscriptFacts>& facts,
                                long long windowHours, TranscriptInteraction::Newest value) {
    memo_.store(path, facts, windowHours, std::move(value));
    if (!followers_.contains(path))
        unfollowed_.insert(path);
}

bool ReturningChannel::apply(const Request& request, const TranscriptInteraction::Newest& answer) {
    bool changed = false;
    store_.update({request.key}, [&](const std::string&, SessionSnapshot& stamped) {
        const auto before =
            std::tuple(stamped.reappearedAt, stamped.lastRealInteractionAt, stamped.enteredBucketAt);
        stamped.reappearedAt = request.now;
        // A stamp that lands later than it was asked leaves alone what happened to the card meanwhile: a
        // person's prompt is newer evidence than the transcript read before it, and a card that changed
        // buckets counts its time there from that change.
        const auto interaction = returningInteractionOf(answer);
        if (stamped.lastRealInteractionAt == request.lastRealInteractionAt)
            stamped.lastRealInteractionAt = interaction;
        // The rest phase counts the card's time in its bucket from its last real interaction.
        if (stamped.enteredBucketAt == request.enteredBucketAt && interaction &&
            *interaction < stamped.enteredBucketAt)
            stamped.enteredBucketAt = *interaction;
        changed = before !=
                  std::tuple(stamped.reappearedAt, stamped.lastRealInteractionAt, stamped.enteredBucketAt);
    });
    return changed;
}

void ReturningChannel::stamp(const std::string& sessionId, const std::optional<std::string>& transcriptPath) {
    const auto asked = request(sessionId, transcriptPath);
    if (!asked)
        return;
    TranscriptInteraction::Newest answer;
    if (const auto* known = memo_.answer(asked->path, asked->facts, asked->windowHours)) {
        answer = *known;
    } else {
        answer = links_.visibility->readNewestRealInteraction(asked->path, asked->horizon);
        remember(asked->path, asked->facts, asked->windowHours, answer);
    }
    (void)apply(*asked, answer);
}

void ReturningChannel::queue(const std::string& sessionId) {
    auto asked = request(sessionId, std::nullopt);
    if (!asked)
        return;
    if (const auto* known = memo_.answer(asked->path, asked->facts, asked->windowHours)) {
        (void)apply(*asked, *known);
        return;
    }
    if (!queue_)
        queue_ = std::make_unique<SerialQueue>("returning-evidence");
    // The channel outlives the queue's work (its destructor finishes it), so `this` is only touched on the
    // main thread, behind the lifetime token; the read goes through the service the request was made with.
    queue_->async([this, asked = std::move(*asked), visibility = links_.visibility,
                   alive = std::weak_ptr<bool>(links_.alive), mainQueue = links_.mainQueue] {
        TranscriptInteraction::Newest answer =
            visibility->readNewestRealInteraction(asked.path, asked.horizon);
        if (alive.expired())
            return;
        mainQueue->post([this, alive, asked, answer = std::move(answer)] {
            const auto token = alive.lock();
            if (token && *token)
                accept(asked, answer);
        });
    });
}

void ReturningChannel::accept(const Request& asked, const TranscriptInteraction::Newest& answer) {
    const auto latest = generation_.find(asked.key);
    if (latest == generation_.end() || latest->second != asked.generation)
        return;
    const SessionSnapshot* current = store_.card(asked.key);
    if (current == nullptr) {
        generation_.erase(latest);
        return;
    }
    if (current->source != "claude" || current->startTime != asked.startTime ||
        current->transcriptPath != asked.path)
        return;
    remember(asked.path, asked.facts, asked.windowHours, answer);
    if (!apply(asked, answer))
        return;
    links_.chores->refreshDerivedState(links_.clock());
    links_.chores->scheduleSave();
}

void ReturningChannel::waitForReads() {
    if (queue_)
        queue_->waitUntilIdle();
}

} // namespace vidav
