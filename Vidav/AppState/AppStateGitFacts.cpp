// The git facts of each card's working folder: probed after events that may have changed them, when cards are
// restored and when the panel opens, off the main thread; a result lands only while the card is still in the
// folder that was probed.
#include "Vidav/AppState/AppState.h"

#include <algorithm>
#include <tuple>

namespace vidav {
namespace {

/// A card without a branch is looked at again after this, on its next event.
constexpr Duration branchlessReprobeAfter = std::chrono::seconds(60);
/// Panel opening probes at most this often, only cards probed at least this long ago, and at most
/// `expandProbeBudget` of them.
constexpr Duration expandProbeInterval = std::chrono::milliseconds(5000);
constexpr std::size_t expandProbeBudget = 12;

/// When the card's last probe started; absent for a card never probed, which counts as probed in the distant
/// past (kept apart so that no difference with the distant past is ever taken).
std::optional<TimePoint> probedAtOf(const std::map<std::string, TimePoint>& probedAt,
                                    const std::string& key) {
    const auto found = probedAt.find(key);
    return found == probedAt.end() ? std::nullopt : std::optional<TimePoint>(found->second);
}

} // namespace

void AppState::maybeRefreshGitBranch(const std::string& sessionId,
                                     const std::optional<std::string>& cwdBefore,
                                     const std::string& normalizedEventName) {
    const auto found = sessions_.find(sessionId);
    if (found == sessions_.end() || found->second.remoteHostId || !found->second.cwd)
        return;
    const SessionSnapshot& card = found->second;
    const TimePoint now = clock_();
    const auto probedAt = probedAtOf(gitBranchCheckedAt_, sessionId);
    const bool stale = !card.gitBranch && (!probedAt || now - *probedAt > branchlessReprobeAfter);
    if (cwdBefore && *cwdBefore == *card.cwd && normalizedEventName != "Stop" && !stale)
        return;
    gitBranchCheckedAt_[sessionId] = now;
    probeGitDetached(sessionId, *card.cwd);
}

void AppState::probeGitDetached(const std::string& sessionId, const std::string& cwd) {
    GitProbe probe = gitProbeOverride_ ? gitProbeOverride_ : GitProbe(GitFactsReader::probe);
    if (!gitProbeDispatch_ && !gitProbeQueue_)
        gitProbeQueue_ = std::make_unique<SerialQueue>("git-facts");
    const auto dispatch = gitProbeDispatch_
                              ? gitProbeDispatch_
                              : GitProbeDispatch([queue = gitProbeQueue_.get()](std::function<void()> work) {
                                    queue->async(std::move(work));
                                });
    // `this` is only touched on the main thread, behind the lifetime token.
    dispatch([this, probe = std::move(probe), sessionId, cwd, alive = std::weak_ptr<bool>(alive_),
              mainQueue = &mainQueue_] {
        GitProbeResult result = probe(cwd);
        if (alive.expired())
            return;
        mainQueue->post([this, alive, sessionId, cwd, result = std::move(result)] {
            const auto token = alive.lock();
            if (token && *token)
                applyGitProbe(sessionId, cwd, result);
        });
    });
}

void AppState::applyGitProbe(const std::string& sessionId, const std::string& cwd,
                             const GitProbeResult& result) {
    const auto found = sessions_.find(sessionId);
    if (found == sessions_.end())
        return;
    SessionSnapshot& card = found->second;
    if (card.cwd != cwd || card.exitSealed)
        return;
    const auto branch = result.first ? std::optional<std::string>(result.first->branch) : std::nullopt;
    const bool isWorktree = result.first && result.first->isWorktree;
    // An unchanged result redraws nothing.
    if (card.gitBranch != branch || card.gitIsWorktree != isWorktree || card.gitFacts != result.second) {
        card.gitBranch = branch;
        card.gitIsWorktree = isWorktree;
        card.gitFacts = result.second;
        notify(AppStateField::sessions);
    }
    if (const auto completed = gitProbeCompletedCwd_.find(sessionId);
        completed == gitProbeCompletedCwd_.end() || completed->second != cwd)
        setGitProbeCompletedCwd(sessionId, cwd);
}

std::vector<std::string> AppState::expandProbeTargets(const SessionMap& sessions,
                                                      const std::map<std::string, TimePoint>& probedAt,
                                                      TimePoint now, Duration freshness, std::size_t budget) {
    std::vector<std::pair<TimePoint, std::string>> qualifying;
    for (const auto& [key, card] : sessions) {
        if (card.remoteHostId || !card.cwd || !card.gitBranch || card.exitSealed)
            continue;
        const auto at = probedAtOf(probedAt, key);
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

std::vector<std::string> AppState::refreshGitFactsOnPanelExpand(TimePoint now) {
    if (lastExpandProbeAt_ && now - *lastExpandProbeAt_ < expandProbeInterval)
        return {};
    std::vector<std::string> targets =
        expandProbeTargets(sessions_, gitBranchCheckedAt_, now, expandProbeInterval, expandProbeBudget);
    lastExpandProbeAt_ = now;
    for (const std::string& key : targets) {
        const auto card = sessions_.find(key);
        if (card == sessions_.end() || !card->second.cwd)
            continue;
        gitBranchCheckedAt_[key] = now;
        probeGitDetached(key, *card->second.cwd);
    }
    return targets;
}

void AppState::setGitProbeOverride(GitProbe probe) {
    gitProbeOverride_ = std::move(probe);
}

void AppState::setGitProbeDispatch(GitProbeDispatch dispatch) {
    gitProbeDispatch_ = std::move(dispatch);
}

void AppState::waitForGitProbes() {
    if (gitProbeQueue_)
        gitProbeQueue_->waitUntilIdle();
}

} // namespace vidav
