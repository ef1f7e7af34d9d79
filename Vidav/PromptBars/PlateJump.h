// A click on the permission plate's body (or on a session card): jump to the asking session's terminal and,
// when the person asked for it ("autoCollapseAfterSessionJump"), check over about a second that the terminal
// came forward; collapse the zidize when it did, play the error sound and shake the plate when it did not.
// One per shown plate; `cancel()` when the plate goes.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class JumpPresenter;
class PanelArrangement;
class PanelCardReads;
class PanelJumps;
class SerialQueue;
class SoundManager;
class TerminalVisibility;

class PlateJump {
public:
    /// Runs `probe` off the main thread and hands its answer to `done` on the main queue.
    using ProbeRunner = std::function<void(std::function<bool()> probe, std::function<void(bool)> done)>;

    struct Services {
        MainQueue& queue;
        /// The state's roles the jump reads and records into; the collapse is on `arrangement`.
        PanelCardReads& reads;
        PanelArrangement& arrangement;
        PanelJumps& jumpRecords;
        JumpPresenter& jumps;
        SoundManager& sounds;
        /// Read off the main thread with a copy of the session.
        std::shared_ptr<TerminalVisibility> terminals;
        const SettingsBackend& settings;
        ProbeRunner runProbe;
        std::function<bool()> reduceMotion;
        /// A confirmed jump's collapse; absent, only an approval card that is up collapses. A session card
        /// collapses the list or a completion card instead.
        std::function<void()> collapse = {};
    };

    /// The waits before the three probes: they run about 0.12 s, 0.44 s and 1.08 s after the click.
    static constexpr std::array<Duration, 3> validationDelays{
        std::chrono::milliseconds{120}, std::chrono::milliseconds{320}, std::chrono::milliseconds{640}};
    /// A jump through this route lands for sure: it is not probed.
    static constexpr const char* trustedRoute = "herdr";
    static constexpr const char* failureSound = "8bit_error";
    static constexpr const char* collapseSetting = "autoCollapseAfterSessionJump";

    /// `setShakeOffset` moves the plate sideways (pixels; 0 at rest).
    PlateJump(Services services, std::function<void(double)> setShakeOffset);
    ~PlateJump();

    /// The plate's body was clicked. `session` is the asking session's record, absent when it is gone.
    void click(const std::optional<SessionSnapshot>& session, const std::string& sessionId);
    /// The plate goes: a running check neither collapses, sounds nor shakes any more.
    void cancel();

    /// Probes on `worker`, answers through `queue`.
    static ProbeRunner backgroundProbes(SerialQueue& worker, MainQueue& queue);

private:
    struct Validation;
    void probe(const std::shared_ptr<Validation>& validation, std::size_t attempt);
    void fail(const std::shared_ptr<Validation>& validation);
    void collapse();
    void shake();

    Services services_;
    std::function<void(double)> setShakeOffset_;
    std::shared_ptr<Validation> running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
