// Which card's conversation well is open, shared by the cards, the wells, the panel and the list. At most
// one well is open; it opens after the pointer rests on a card (hover mode) or on a press of the card's
// disclosure, and closes on the events below. The centre never ticks: for each well in motion it keeps a
// reveal run, and the views evaluate the curve against their own frame clock while a run exists.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class ConversationPreviewCenter {
public:
    /// One drawer's motion from `from` towards `to` (1 opening, 0 closing), starting at `start`.
    struct RevealRun {
        TimePoint start;
        double from = 0;
        double to = 0;

        /// The run's value at `at` along the critically damped spring; not clamped.
        double value(TimePoint at) const;
        bool operator==(const RevealRun&) const = default;
    };

    /// A pointer position in screen coordinates.
    struct Point {
        double x = 0;
        double y = 0;
    };

    /// The spring's angular frequency: a natural period of 0.32 s.
    static constexpr double revealOmega = 2 * 3.14159265358979323846 / 0.32;
    /// The eased fraction p(t) = 1 − (1 + ωt)e^(−ωt) after `seconds`; 0 at or before the start.
    static double revealFraction(double seconds);

    static constexpr Duration settleDelay = std::chrono::milliseconds{400};
    static constexpr Duration vanishGrace = std::chrono::milliseconds{400};
    static constexpr Duration defaultDwell = std::chrono::milliseconds{1500};
    /// How far the pointer may drift since the open and still count as not moved, on each axis.
    static constexpr double stillTolerance = 2;

    struct Services {
        /// Runs the dwell, grace and settle timers.
        MainQueue& queue;
        /// Read for "conversationWellDwell" at each dwell.
        SettingsBackend& settings;
        VidavClock clock;
        /// Where the pointer is now.
        std::function<Point()> pointerLocation;
        /// Whether opening and closing move; false under reduce motion. Always true when absent.
        std::function<bool()> animatesReveal;
    };

    explicit ConversationPreviewCenter(Services services);
    ~ConversationPreviewCenter();
    ConversationPreviewCenter(const ConversationPreviewCenter&) = delete;
    ConversationPreviewCenter& operator=(const ConversationPreviewCenter&) = delete;

    // ---- Observable state ----

    const std::optional<std::string>& openSessionId() const { return openSessionId_; }
    const std::optional<std::string>& closingSessionId() const { return closingSessionId_; }
    const std::map<std::string, RevealRun>& runs() const { return runs_; }
    bool settling() const { return settling_; }
    bool openedByHover() const { return openedByHover_; }

    /// Called after every change of the open or closing well or of the runs.
    int addObserver(std::function<void()> observer);
    void removeObserver(int id);

    /// The drawer's progress 0…1 at `at` (default: now): the run's value when the session has one, else 1
    /// for the open well and 0 for any other.
    double reveal(const std::string& sessionId, std::optional<TimePoint> at = std::nullopt) const;
    /// Whether the session's well is open, closing or moving: its contents must exist.
    bool isCharged(const std::string& sessionId) const;

    // ---- Inputs ----

    /// The pointer entered (or left) the card's dwell zone; `eligible`: the card may show a well at all.
    void hover(const std::string& card, bool entered, bool eligible);
    /// A press of the card's disclosure: opens its well by hand, or closes it when it is the open one.
    void toggle(const std::string& card);
    void cardAppeared(const std::string& card);
    void cardDisappeared(const std::string& card);
    /// The pointer left the card list, or a drag began.
    void pointerLeftTheCards();
    /// The pointer left the zidize or its surface changed: closes a well the dwell opened, never one opened
    /// by hand.
    void dismissHoverWell();
    /// Closes whatever is open and forgets all hover state.
    void dismiss();
    /// The well's close button: closes the open well; the pointer resting on its card does not reopen it.
    void handDismiss();

private:
    void setOpen(std::optional<std::string> id, bool byHover);
    bool pointerIsStill() const;
    int mountedCount(const std::string& card) const;
    Duration dwell() const;
    void changed();
    static void cancel(CancelHandle& handle);

    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<std::string> openSessionId_;
    std::optional<std::string> closingSessionId_;
    std::map<std::string, RevealRun> runs_;
    bool settling_ = false;
    CancelHandle settleWork_;
    bool openedByHover_ = false;
    std::optional<std::string> hoveredCard_;
    CancelHandle pending_;
    std::optional<std::string> handDismissed_;
    std::map<std::string, int> mountCount_;
    CancelHandle pendingClose_;
    std::optional<Point> pointerAtOpen_;
    int nextObserver_ = 0;
    std::map<int, std::function<void()>> observers_;
};

} // namespace vidav
