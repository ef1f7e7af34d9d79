// Terminal.app's tab titles: when the sweep reads them (at most every 30 s while a card runs in a
// Terminal.app tab, slower after failures, never again once automation was refused), and what each read's
// outcome does.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Jump/TerminalRouteChoice.h"

#include <algorithm>
#include <cstdio>

namespace vidav {

namespace {

constexpr std::string_view terminalBundleId = "com.apple.Terminal";

} // namespace

void AppState::armTerminalTabTitleReader() {
    terminalTabTitleFetch_.armed = true;
}

bool AppState::isTerminalTabTitleCandidate(const SessionSnapshot& card) {
    // A multiplexer inside the tab owns the device: the tab's title would name the multiplexer's session.
    return card.source != "virare" && !card.isRemote() && !card.isTombstone &&
           HerdrStrategy::envIsTrustworthy(card.capturedEnvironment) &&
           card.termBundleId == terminalBundleId && card.ttyPath && !card.ttyPath->empty();
}

std::set<std::string> AppState::terminalTabTitleCandidateTTYs(const SessionMap& cards) {
    std::set<std::string> ttys;
    for (const auto& [key, card] : cards)
        if (isTerminalTabTitleCandidate(card))
            ttys.insert(*card.ttyPath);
    return ttys;
}

void AppState::refreshTerminalTabTitlesIfNeeded(TimePoint now) {
    auto& fetch = terminalTabTitleFetch_;
    if (!fetch.armed || fetch.automationDenied)
        return;
    // Fresh only when both the titles and the attempt are: an attempt stamped later than now (the clock
    // went back) does not hold the next read off.
    const auto& loadedAt = terminalTabTitleRoster_.loadedAt;
    const bool titlesFresh = loadedAt && terminalTabTitleRoster_.now() - *loadedAt < terminalTabTitleTTL;
    const auto& attempt = fetch.lastAttemptAt;
    const bool attemptRecent = attempt && *attempt <= now && now - *attempt < terminalTabTitleTTL;
    if (titlesFresh && attemptRecent)
        return;
    if (fetch.inFlight || (fetch.retryAt && *fetch.retryAt > now))
        return;
    if (terminalTabTitleCandidateTTYs(sessions_).empty())
        return;

    fetch.lastAttemptAt = now;
    fetch.inFlight = true;
    if (!terminalTabTitleQueue_)
        terminalTabTitleQueue_ = std::make_unique<SerialQueue>("tab-titles");
    terminalTabTitleQueue_->async(
        [probe = services_.terminalTabTitles, queue = &mainQueue_, alive = alive_, this, now] {
            auto result = probe->readTitles();
            queue->post([alive, this, now, result = std::move(result)] {
                if (*alive)
                    completeTerminalTabTitleFetch(result, now);
            });
        });
}

void AppState::noteTerminalTabTitleFetchFailure(TimePoint now) {
    auto& fetch = terminalTabTitleFetch_;
    fetch.backoff = fetch.backoff == 0 ? terminalTabTitleFirstBackoff
                                       : std::min(fetch.backoff * 2, terminalTabTitleMaxBackoff);
    fetch.retryAt = now + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(fetch.backoff));
}

void AppState::completeTerminalTabTitleFetch(const TerminalTabTitleReadResult& result, TimePoint startedAt) {
    auto& fetch = terminalTabTitleFetch_;
    fetch.inFlight = false;
    using Result = TerminalTabTitleReadResult;
    if (const auto* titles = std::get_if<Result::Titles>(&result.value)) {
        terminalTabTitleRoster_.ingest(titles->titles);
        fetch.retryAt.reset();
        fetch.backoff = 0;
    } else if (const auto* failed = std::get_if<Result::Failed>(&result.value)) {
        noteTerminalTabTitleFetchFailure(startedAt);
        char line[160];
        std::snprintf(line, sizeof line,
                      "Terminal.app tab titles: osascript failed (%d); next attempt in %f s", failed->code,
                      fetch.backoff);
        log(terminalTabTitleLogCategory, line);
    } else if (std::holds_alternative<Result::TerminalNotRunning>(result.value)) {
        // The titles of a Terminal.app that quit name nothing any more; the back-off stays as it was.
        terminalTabTitleRoster_.ingest({});
    } else {
        fetch.automationDenied = true;
        log(terminalTabTitleLogCategory,
            "Terminal.app tab titles: Automation not granted \u2014 reading stops "
            "for this run; cards keep their folder names");
    }
    rebuildSessionNameInputs(std::nullopt, settings_);
}

void AppState::waitForTerminalTabTitleReads() {
    if (terminalTabTitleQueue_)
        terminalTabTitleQueue_->waitUntilIdle();
}

} // namespace vidav
