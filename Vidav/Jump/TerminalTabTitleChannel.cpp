// Terminal.app's tab titles: when the sweep reads them (at most every 30 s while a card runs in a
// Terminal.app tab, slower after failures, never again once automation was refused), and what each read's
// outcome does.
#include "Vidav/Jump/TerminalTabTitleChannel.h"

#include "ZovirOrez/Herdr/HerdrStrategy.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vidav {

namespace {

constexpr std::string_view terminalBundleId = "com.apple.Terminal";

} // namespace

TerminalTabTitleChannel::TerminalTabTitleChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)), roster_(ttl, links_.clock),
      candidates_(store_.defineKind(
          [](const std::string&, const SessionSnapshot& card) { return isCandidate(card); })) {}

bool TerminalTabTitleChannel::isCandidate(const SessionSnapshot& card) {
    // A multiplexer inside the tab owns the device: the tab's title would name the multiplexer's session.
    // The terminal comes first: it rules out nearly every card, and the sweep asks this of each one.
    return card.termBundleId == terminalBundleId && card.ttyPath && !card.ttyPath->empty() &&
           card.source != "virare" && !card.isRemote() && !card.isTombstone &&
           HerdrStrategy::envIsTrustworthy(card.capturedEnvironment);
}

std::optional<std::string> TerminalTabTitleChannel::titleOf(const SessionSnapshot& card) const {
    if (!isCandidate(card))
        return std::nullopt;
    return roster_.title(*card.ttyPath);
}

void TerminalTabTitleChannel::refreshIfNeeded(TimePoint now) {
    if (!fetch_.armed || fetch_.automationDenied)
        return;
    // Fresh only when both the titles and the attempt are: an attempt stamped later than now (the clock
    // went back) does not hold the next read off.
    const auto& loadedAt = roster_.loadedAt;
    const bool titlesFresh = loadedAt && roster_.now() - *loadedAt < ttl;
    const auto& attempt = fetch_.lastAttemptAt;
    const bool attemptRecent = attempt && *attempt <= now && now - *attempt < ttl;
    if (titlesFresh && attemptRecent)
        return;
    if (fetch_.inFlight || (fetch_.retryAt && *fetch_.retryAt > now))
        return;
    if (store_.cardsOfKind(candidates_).empty())
        return;

    fetch_.lastAttemptAt = now;
    fetch_.inFlight = true;
    if (!queue_)
        queue_ = std::make_unique<SerialQueue>("tab-titles");
    queue_->async([probe = links_.probe, queue = links_.mainQueue, alive = links_.alive, this, now] {
        auto result = probe->readTitles();
        queue->post([alive, this, now, result = std::move(result)] {
            if (*alive)
                complete(result, now);
        });
    });
}

void TerminalTabTitleChannel::noteFailure(TimePoint now) {
    fetch_.backoff = fetch_.backoff == 0 ? firstBackoff : std::min(fetch_.backoff * 2, maxBackoff);
    fetch_.retryAt =
        now + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(fetch_.backoff));
}

void TerminalTabTitleChannel::complete(const TerminalTabTitleReadResult& result, TimePoint startedAt) {
    fetch_.inFlight = false;
    using Result = TerminalTabTitleReadResult;
    if (const auto* titles = std::get_if<Result::Titles>(&result.value)) {
        roster_.ingest(titles->titles);
        fetch_.retryAt.reset();
        fetch_.backoff = 0;
    } else if (const auto* failed = std::get_if<Result::Failed>(&result.value)) {
        noteFailure(startedAt);
        char line[160];
        std::snprintf(line, sizeof line,
                      "Terminal.app tab titles: osascript failed (%d); next attempt in %f s", failed->code,
                      fetch_.backoff);
        links_.chores->log(logCategory, line);
    } else if (std::holds_alternative<Result::TerminalNotRunning>(result.value)) {
        // The titles of a Terminal.app that quit name nothing any more; the back-off stays as it was.
        roster_.ingest({});
    } else {
        fetch_.automationDenied = true;
        links_.chores->log(logCategory,
                           "Terminal.app tab titles: Automation not granted \u2014 reading stops "
                           "for this run; cards keep their folder names");
    }
    nameInputs_->rebuildNameInputs();
}

void TerminalTabTitleChannel::waitForReads() {
    if (queue_)
        queue_->waitUntilIdle();
}

} // namespace vidav
