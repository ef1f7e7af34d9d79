// The stateful reader behind the chat window observer. On every tick it is handed the conditions of the tick
// and answers one report: it attaches to the running chat app and, when nothing else has, switches on the
// app's web accessibility tree (remembering across runs that it did, and switching it off when it lets go);
// it reads every chat window within a time budget, keeping per window the last reading, a held reading
// after one failed read, a quiet hold before an answer counts as ended, and a firing clock; and it trips
// itself off when one window seems to answer for over an hour or the windows stay unreadable.
//
// Runs only on the observer's queue (or on the caller's thread when the observer runs inline); never touches
// the application's state. Every accessibility call passes an allow-list guard that counts it.
#pragma once

#include "Vidav/Claudechat/ClaudeWindowAccessibility.h"
#include "Vidav/Claudechat/ClaudeWindowReading.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class ClaudeWindowProbe {
public:
    /// Why the probe switched itself off.
    enum class Trip { continuousFiring, unresolved };
    friend constexpr std::array<EnumName<Trip>, 2> enumNames(Trip) {
        return {{{Trip::continuousFiring, "stop shown on one window for over 60 min"},
                 {Trip::unresolved, "claude.ai area unreadable"}}};
    }

    /// The probe's tuning, fixed for its life; every field is given.
    struct Limits {
        /// Seconds of `warming` after the tree was switched on.
        double warmUp;
        /// Seconds of firing on one window that trip the probe.
        double continuousFiring;
        /// Consecutive polls without a fresh reading that trip the probe.
        int unresolvedTicks;
        /// Consecutive failed reads of a window that still report its last reading.
        int heldTicks;
        /// Reads without a stop signal before a streaming conversation reads as not streaming.
        int quietPollsToEnd;
        /// Reads after the stop button was last seen during which its name is counted as a second signal.
        int nameHoldPolls;
        /// Seconds of messaging time-out while reading and writing the tree switch.
        float writeTimeout;
        /// Attempts for reading, and for writing, the tree switch.
        int writeAttempts;
        /// Most elements, and levels, visited while looking for web areas in one window.
        int descentElements;
        int descentDepth;
        /// Most levels followed down last children to the document's tail.
        int tailDepth;
        /// Seconds of uptime one poll over all windows may take.
        double pollBudget;
    };

    using Log = std::function<void(std::string_view line)>;
    /// Seconds of a monotonic clock; the poll budget is measured on it.
    using Uptime = std::function<double()>;

    /// The steady clock's seconds.
    static double steadyUptime();

    ClaudeWindowProbe(std::shared_ptr<ClaudeWindowAccessibility> ax, Limits limits,
                      std::shared_ptr<ClaudeWindowOwnershipMemo> ownership, Log log,
                      Uptime uptime = &ClaudeWindowProbe::steadyUptime);
    ClaudeWindowProbe(const ClaudeWindowProbe&) = delete;
    ClaudeWindowProbe& operator=(const ClaudeWindowProbe&) = delete;

    /// One poll under the tick's conditions.
    ClaudeWindowReport tick(const ClaudeWindowGate& gate, TimePoint now);
    /// Lets go of the chat app, switching its tree off if this probe switched it on.
    void detach(bool voiceOver);
    /// Clears a trip (logging the re-arm when there was one).
    void rearm();

    /// The one door of every single-attribute read: a name off the read allow-list is refused, counted and
    /// logged, and never reaches the accessibility service.
    std::optional<ClaudeAXValue> guardedRead(std::string_view name, const ClaudeAXElement& element,
                                             std::optional<float> timeout = std::nullopt);

    [[nodiscard]] std::optional<std::int32_t> attachedPid() const { return attachedPid_; }
    [[nodiscard]] bool isAttached() const { return isAttached_; }
    [[nodiscard]] bool weSetManualAccessibility() const { return weSetManualAccessibility_; }
    [[nodiscard]] std::optional<Trip> tripped() const { return tripped_; }
    [[nodiscard]] const std::optional<std::string>& trippedConversation() const {
        return trippedConversation_;
    }
    [[nodiscard]] int axCalls() const { return axCalls_; }
    [[nodiscard]] int refusals() const { return refusals_; }

private:
    enum class Tri { no, yes, unknown };

    struct Signals {
        Tri stopShown = Tri::unknown;
        bool possibleStopUnread = false;
        Tri labelShown = Tri::unknown;
        bool cardShown = false;
        bool cardUnknown = false;
    };

    struct WindowState {
        ClaudeAXElement element;
        std::optional<ClaudeAXElement> area;
        std::optional<ClaudeWindowReading> last;
        int failedTicks = 0;
        std::optional<TimePoint> firingSince;
        double firingBanked = 0;
        int quietPolls = 0;
        bool stopOnLastRead = false;
        std::optional<int> readsSinceStopButton;
        bool waitKept = false;
        std::optional<ClaudeWindowReadFailure> failure;
        std::map<ClaudeWindowReadFailure, int> answerReadFailures;
    };

    struct Area {
        ClaudeAXElement element;
        std::string address;
    };

    ClaudeWindowReport letGo(bool voiceOver);
    void forgetProcess();
    /// Lets go of the application element and everything read through it; the process and the trip stay.
    void dropAttachment();
    void attach(std::int32_t pid, bool voiceOver, TimePoint now);
    /// Writes the tree switch up to `writeAttempts` times; whether one write succeeded.
    bool writeTree(bool on);
    ClaudeWindowReport observe(TimePoint now, bool voiceOver);
    ClaudeWindowReport trip(Trip why, bool voiceOver);
    [[nodiscard]] bool pastDeadline() const { return uptime_() > deadline_; }

    // The reading of one window.
    std::optional<ClaudeWindowReading> read(WindowState& state);
    std::optional<Area> claudeArea(WindowState& state);
    std::optional<std::string> location(const ClaudeAXElement& element);
    std::vector<ClaudeAXElement> webAreas(const ClaudeAXElement& window);
    std::vector<ClaudeAXElement> children(const ClaudeAXElement& element);
    std::optional<Signals> signals(const ClaudeAXElement& area, bool askName);
    Tri isStopButton(const ClaudeAXElement& element, int rank);
    Tri stopLabelShown(const ClaudeAXElement& area);
    std::optional<std::vector<ClaudeAXValue>> guardedReads(std::span<const std::string_view> names,
                                                           const ClaudeAXElement& element);
    bool guardedQuery(std::string_view name);
    void refuse();

    std::shared_ptr<ClaudeWindowAccessibility> ax_;
    const Limits limits_;
    std::shared_ptr<ClaudeWindowOwnershipMemo> ownership_;
    Log log_;
    Uptime uptime_;
    std::optional<std::int32_t> attachedPid_;
    bool isAttached_ = false;
    bool weSetManualAccessibility_ = false;
    std::optional<Trip> tripped_;
    std::optional<std::string> trippedConversation_;
    int axCalls_ = 0;
    int refusals_ = 0;
    int nameCountFailures_ = 0;
    std::optional<ClaudeAXElement> app_;
    std::optional<TimePoint> warmUntil_;
    std::vector<WindowState> windowStates_;
    int unresolvedStreak_ = 0;
    double deadline_ = std::numeric_limits<double>::infinity();
};

/// The parts of a page address the probe looks at.
namespace ClaudeWindowAddress {
/// Scheme "https" and the chat web host or one of its sub-hosts, both compared in lower case.
[[nodiscard]] bool isOnChatHost(std::string_view address);
/// The lower-case conversation id of a "/chat/<UUID>" page on the chat web host.
[[nodiscard]] std::optional<std::string> conversationId(std::string_view address);
} // namespace ClaudeWindowAddress

} // namespace vidav
