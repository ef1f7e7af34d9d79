#include "Vidav/AppState/JumpPresenter.h"

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <cerrno>
#include <csignal>
#include <memory>

namespace vidav {

namespace {

constexpr const char* failureSound = "8bit_error";

} // namespace

/// One attempt of a jump, the same for the first try and the retry: the card as it was when the user
/// clicked, routed again with the peers and live ids of the moment.
struct JumpPresenter::Attempt {
    std::string sessionId;
    PanelCardReads* reads = nullptr;
    PanelArrangement* arrangement = nullptr;
    PanelJumps* jumps = nullptr;
    SessionSnapshot session;
    std::uint64_t generation = 0;
};

JumpPresenter::JumpPresenter(Services services) : services_(std::move(services)) {}

int JumpPresenter::systemSignalZero(std::int32_t pid) {
    return ::kill(pid, 0) == 0 ? 0 : errno;
}

JumpOutcome JumpPresenter::jump(const SessionSnapshot& session, const std::string& sessionId,
                                PanelCardReads& reads, PanelArrangement& arrangement, PanelJumps& jumps) {
    const std::uint64_t generation = jumps.beginJump();
    auto attempt = std::make_shared<const Attempt>(
        Attempt{sessionId, &reads, &arrangement, &jumps, session, generation});
    JumpOutcome outcome = run(*attempt);
    jumps.recordJumpOutcome(outcome, sessionId, false);
    if (outcome.isFailure()) {
        reads.soundManager()->preview(failureSound);
        reveal(sessionId, arrangement);
        scheduleSilentRetry(outcome, std::move(attempt), generation, services_.frontmostPid());
    }
    return outcome;
}

JumpOutcome JumpPresenter::run(const Attempt& attempt) const {
    if (!attempt.jumps->canJumpFromNativeListCard(attempt.sessionId))
        return JumpOutcome::failed(JumpFailure::noForegroundClient());
    return services_.activate(attempt.session, attempt.sessionId,
                              peerEnvironments(*attempt.reads, attempt.sessionId),
                              zidizeLiveSessionIDs(*attempt.reads), lateFailureHandler(attempt));
}

DeferredFailure JumpPresenter::lateFailureHandler(const Attempt& attempt) const {
    MainQueue* queue = services_.queue;
    if (queue == nullptr)
        return [](JumpFailure) {};
    // Called from any thread: it only hands its values to the main queue, where the state is read.
    return [queue, reads = attempt.reads, arrangement = attempt.arrangement, jumps = attempt.jumps,
            lifetime = attempt.jumps->lifetime(), sessionId = attempt.sessionId,
            generation = attempt.generation](JumpFailure failure) {
        queue->post(
            [reads, arrangement, jumps, lifetime, sessionId, generation, failure = std::move(failure)] {
                if (lifetime.expired() || !reads->cards().contains(sessionId) ||
                    jumps->jumpGeneration() != generation ||
                    jumps->dismissedJumpFailureSessionIDs().contains(sessionId))
                    return;
                jumps->recordJumpOutcome(JumpOutcome::failed(failure), sessionId, false);
                reads->soundManager()->preview(failureSound);
                reveal(sessionId, *arrangement);
            });
    };
}

void JumpPresenter::scheduleSilentRetry(const JumpOutcome& outcome, std::shared_ptr<const Attempt> attempt,
                                        std::uint64_t armedGeneration,
                                        std::optional<std::int32_t> frontmostAtFailure) {
    const auto failure = outcome.failure();
    const auto* blocked = failure ? std::get_if<JumpFailure::SpaceSwitchBlocked>(&failure->value) : nullptr;
    if (blocked == nullptr || !blocked->switchOnActivateEnabled || services_.queue == nullptr)
        return;
    // The presenter outlives the queue's work in the application; the state may not, so its lifetime is
    // checked before the attempt touches it.
    std::weak_ptr<bool> lifetime = attempt->jumps->lifetime();
    services_.queue->postAfter(silentRetryDelay, [this, attempt = std::move(attempt), armedGeneration,
                                                  frontmostAtFailure, lifetime = std::move(lifetime)] {
        if (lifetime.expired())
            return;
        PanelJumps& jumps = *attempt->jumps;
        if (jumps.jumpGeneration() != armedGeneration || !jumps.jumpFailures().contains(attempt->sessionId) ||
            services_.frontmostPid() != frontmostAtFailure)
            return;
        jumps.recordJumpOutcome(run(*attempt), attempt->sessionId, true);
    });
}

void JumpPresenter::reveal(const std::string& sessionId, PanelArrangement& arrangement) {
    arrangement.setActiveSessionId(sessionId);
    if (arrangement.surface().kind() == ZidizeSurface::Kind::collapsed)
        arrangement.setSurface(ZidizeSurface::sessionList(), NotchAnimation::pop);
}

std::vector<Environment> JumpPresenter::peerEnvironments(const PanelCardReads& reads,
                                                         const std::string& excluding) {
    // The cards are kept in ascending key order already. A remote card's environment names paths on its
    // own host (a herdr socket there), which a local jump must not follow.
    std::vector<Environment> peers;
    for (const auto& [key, card] : reads.cards())
        if (key != excluding && !card.capturedEnvironment.empty() && !card.isRemote())
            peers.push_back(card.capturedEnvironment);
    return peers;
}

bool JumpPresenter::isLive(const SessionSnapshot& card) const {
    if (card.isTombstone || card.exitSealed)
        return false;
    if (card.archived && !card.cliPid)
        return false;
    if (!card.cliPid || *card.cliPid < 1)
        return true;
    if (const auto stat = ProcessInfo::readStat(*card.cliPid))
        return !ProcessInfo::isZombie(*stat);
    const int error = services_.signalZero(*card.cliPid);
    return error == 0 || error == EPERM;
}

std::set<std::string> JumpPresenter::zidizeLiveSessionIDs(const PanelCardReads& reads) const {
    std::set<std::string> live;
    for (const auto& [key, card] : reads.cards()) {
        if (!isLive(card) || TerminalActivator::isClaudeDesktopHostedCard(card))
            continue;
        live.insert(key);
        if (card.source == "claude" && !card.isRemote() && card.claudeAgentListIdentity &&
            card.claudeAgentListIdentity->sessionID)
            live.insert(*card.claudeAgentListIdentity->sessionID);
    }
    return live;
}

} // namespace vidav
