// The git facts of each card's working folder: probed after events that may have changed them, when cards are
// restored and when the panel opens, off the main thread; a result lands only while the card is still in the
// folder that was probed.
#include "Vidav/SessionFacts/GitFactsChannel.h"

#include <algorithm>
#include <utility>

namespace vidav {
namespace {

/// When the card's last probe started; absent for a card never probed, which counts as probed in the distant
/// past (kept apart so that no difference with the distant past is ever taken).
std::optional<TimePoint> gitProbedAtOf(const std::map<std::string, TimePoint>& probedAt,
                                       const std::string& key) {
    const auto found = probedAt.find(key);
    return found == probedAt.end() ? std::nullopt : std::optional<TimePoint>(found->second);
}

} // namespace

GitFactsChannel::GitFactsChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

void GitFactsChannel::maybeRefresh(const std::string& sessionId, const std::optional<std::string>& cwdBefore,
                                   const std::string& normalizedEventName) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || card->remoteHostId || !card->cwd)
        return;
    const TimePoint now = links_.clock();
    const auto probedAt = gitProbedAtOf(checkedAt_, sessionId);
    const bool stale = !card->gitBranch && (!probedAt || now - *probedAt > branchlessReprobeAfter);
    if (cwdBefore && *cwdBefore == *card->cwd && normalizedEventName != "Stop" && !stale)
        return;
    checkedAt_[sessionId] = now;
    probeDetached(sessionId, *card->cwd);
}

void GitFactsChannel::probeDetached(const std::string& sessionId, const std::string& cwd) {
    Probe probe = probeOverride_ ? probeOverride_ : Probe(GitFactsReader::probe);
    if (!dispatch_ && !queue_)
        // A thread of its own: each probe waits for git, which may take seconds in a large repository.
        queue_ = std::make_unique<SerialQueue>("git-facts", SerialQueue::Threads::own);
    const auto dispatch =
        dispatch_
            ? dispatch_
            : Dispatch([queue = queue_.get()](std::function<void()> work) { queue->async(std::move(work)); });
    // `this` is only touched on the main thread, behind the lifetime token. A probe still waiting when the
    // state goes away is skipped: the queue's thread is joined at quit, and a git that hangs on a slow folder
    // would otherwise hold the quit for its whole time-out once per waiting card.
    dispatch([this, probe = std::move(probe), sessionId, cwd, alive = std::weak_ptr<bool>(links_.alive),
              mainQueue = links_.mainQueue] {
        if (const auto token = alive.lock(); !token || !*token)
            return;
        GitProbeResult result = probe(cwd);
        if (alive.expired())
            return;
        mainQueue->post([this, alive, sessionId, cwd, result = std::move(result)] {
            const auto token = alive.lock();
            if (token && *token)
                apply(sessionId, cwd, result);
        });
    });
}

void GitFactsChannel::apply(const std::string& sessionId, const std::string& cwd,
                            const GitProbeResult& result) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || card->cwd != cwd || card->exitSealed)
        return;
    const auto branch = result.first ? std::optional<std::string>(result.first->branch) : std::nullopt;
    const bool isWorktree = result.first && result.first->isWorktree;
    // An unchanged result redraws nothing.
    if (card->gitBranch != branch || card->gitIsWorktree != isWorktree || card->gitFacts != result.second)
        store_.update({sessionId}, [&](const std::string&, SessionSnapshot& stored) {
            stored.gitBranch = branch;
            stored.gitIsWorktree = isWorktree;
            stored.gitFacts = result.second;
        });
    if (const auto completed = completedCwds_.find(sessionId);
        completed == completedCwds_.end() || completed->second != cwd)
        setCompletedCwd(sessionId, cwd);
}

std::vector<std::string> GitFactsChannel::expandProbeTargets(const SessionMap& sessions,
                                                             const std::map<std::string, TimePoint>& probedAt,
                                                             TimePoint now, Duration freshness,
                                                             std::size_t budget) {
    std::vector<std::pair<TimePoint, std::string>> qualifying;
    for (const auto& [key, card] : sessions) {
        if (card.remoteHostId || !card.cwd || !card.gitBranch || card.exitSealed)
            continue;
        const auto at = gitProbedAtOf(probedAt, key);
        if (!at || now - *at >= freshness)
            qualifying.emplace_back(at.value_or(TimePoint::min()), key);
    }
    std::sort(qualifying.begin(), qualifying.end());
    std::vector<std::string> keys;
    for (auto& entry : qualifying) {
        if (keys.size() == budget)
            break;
        keys.push_back(std::move(entry.second));
    }
    return keys;
}

std::vector<std::string> GitFactsChannel::refreshOnPanelExpand(TimePoint now) {
    if (lastExpandProbeAt_ && now - *lastExpandProbeAt_ < expandProbeInterval)
        return {};
    std::vector<std::string> targets =
        expandProbeTargets(store_.cards(), checkedAt_, now, expandProbeInterval, expandProbeBudget);
    lastExpandProbeAt_ = now;
    for (const std::string& key : targets) {
        const SessionSnapshot* card = store_.card(key);
        if (!card || !card->cwd)
            continue;
        checkedAt_[key] = now;
        probeDetached(key, *card->cwd);
    }
    return targets;
}

void GitFactsChannel::waitForProbes() {
    if (queue_)
        queue_->waitUntilIdle();
}

std::optional<std::string> GitFactsChannel::completedCwd(const std::string& sessionId) const {
    const auto found = completedCwds_.find(sessionId);
    return found == completedCwds_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void GitFactsChannel::setCompletedCwd(const std::string& sessionId, std::string cwd) {
    completedCwds_[sessionId] = std::move(cwd);
    store_.notice(AppStateField::gitProbeCompletedCwd);
}

void GitFactsChannel::forgetCompletion(const std::string& sessionId) {
    if (completedCwds_.erase(sessionId) > 0)
        store_.notice(AppStateField::gitProbeCompletedCwd);
}

void GitFactsChannel::forgetCompletionsOfGoneCards(const CardChanges& changes) {
    std::size_t forgotten = 0;
    if (changes.all())
        forgotten = std::erase_if(completedCwds_,
                                  [this](const auto& entry) { return !store_.contains(entry.first); });
    else
        for (const std::string& key : changes.keys())
            if (!store_.contains(key))
                forgotten += completedCwds_.erase(key);
    if (forgotten > 0)
        store_.notice(AppStateField::gitProbeCompletedCwd);
}

void GitFactsChannel::forget(const std::string& sessionId) {
    forgetCompletion(sessionId);
    checkedAt_.erase(sessionId);
}

} // namespace vidav
