// The one entry of every jump to a session's terminal (a card, a plate, a shortcut, the Codex question
// controller): it runs the route choice and adds what the user sees and hears of it. Each outcome is recorded
// in the state (the card shows a failure), a failure sounds, reveals the list and may retry once when the
// desktop switched too late, and failures a route finds after it returned are taken while their jump is the
// latest. Everything that must outlive a call lives in AppState.
#pragma once

#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/Jump/JumpOutcome.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class MainQueue;
class PanelArrangement;
class PanelCardReads;
class PanelJumps;

class JumpPresenter {
public:
    /// The route choice for one attempt: the card, its key, the other cards' environments, the live card
    /// ids and where a failure found later goes (from any thread).
    using Activate = std::function<JumpOutcome(const SessionSnapshot& session, const std::string& sessionId,
                                               const std::vector<Environment>& peerEnvironments,
                                               const std::set<std::string>& liveSessionIDs,
                                               DeferredFailure onDeferredFailure)>;
    /// Signal 0 to a process: 0 when it was delivered, the errno otherwise.
    using SignalProbe = std::function<int(std::int32_t pid)>;

    struct Services {
        /// Without a queue nothing is done later: no retry, no late failure.
        MainQueue* queue = nullptr;
        Activate activate = [](const SessionSnapshot&, const std::string&, const std::vector<Environment>&,
                               const std::set<std::string>&,
                               DeferredFailure) { return JumpOutcome::notApplicable(); };
        /// The frontmost application's process; absent when none is.
        std::function<std::optional<std::int32_t>()> frontmostPid = [] {
            return std::optional<std::int32_t>();
        };
        SignalProbe signalZero = systemSignalZero;
    };

    /// How long a jump the desktop switched to too late waits before its one silent retry.
    static constexpr Duration silentRetryDelay = std::chrono::milliseconds{900};

    /// Jumps nowhere: every attempt is not applicable.
    JumpPresenter() = default;
    explicit JumpPresenter(Services services);
    virtual ~JumpPresenter() = default;

    /// Brings the card's terminal (window, tab or pane) to the front and tells how the first attempt went:
    /// the other cards are read from `reads`, the outcome goes to `jumps`, and a failure reveals the list on
    /// `arrangement`. Main thread.
    virtual JumpOutcome jump(const SessionSnapshot& session, const std::string& sessionId,
                             PanelCardReads& reads, PanelArrangement& arrangement, PanelJumps& jumps);

    /// Every other local card's captured environment that holds anything, in ascending order of card id.
    static std::vector<Environment> peerEnvironments(const PanelCardReads& reads,
                                                     const std::string& excluding);
    /// The cards whose agent still lives (no tombstone, no exit seal, a process that is there), without
    /// desktop-chat cards, with the agent-list session id of each live local Claude card beside its own.
    std::set<std::string> zidizeLiveSessionIDs(const PanelCardReads& reads) const;

    static int systemSignalZero(std::int32_t pid);

private:
    struct Attempt;

    JumpOutcome run(const Attempt& attempt) const;
    DeferredFailure lateFailureHandler(const Attempt& attempt) const;
    void scheduleSilentRetry(const JumpOutcome& outcome, std::shared_ptr<const Attempt> attempt,
                             std::uint64_t armedGeneration, std::optional<std::int32_t> frontmostAtFailure);
    static void reveal(const std::string& sessionId, PanelArrangement& arrangement);
    bool isLive(const SessionSnapshot& card) const;

    Services services_;
};

} // namespace vidav
