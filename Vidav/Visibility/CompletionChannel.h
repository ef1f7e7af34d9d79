// How a finished card is announced on the zidize, and the compact zidize's rotation through the active cards.
// By the completion style a finished card gets a completion card (shown at once over the collapsed zidize or
// the list, else queued behind what is up; it closes after five seconds unless the pointer is on it), only
// the glance indicator on the collapsed zidize, or nothing. The channel owns the completion queue, the card's
// timer and pointer record, the glance indicator and its timer, the active cards' order and the rotation's
// position and timer; it reads the cards through the card store and reaches the zidize through its links.
// Main thread.
#pragma once

#include "Vidav/Card/CompactBarHides.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/AppCardCompletions.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vidav {

class CompletionChannel : public AppCardCompletions, public CompactBarHides {
public:
    enum class CompletionStyle { expand, glance, off };
    friend constexpr std::array<EnumName<CompletionStyle>, 3> enumNames(CompletionStyle) {
        return {{{CompletionStyle::expand, "expand"},
                 {CompletionStyle::glance, "glance"},
                 {CompletionStyle::off, "off"}}};
    }
    using FrontmostTest = PanelSurface::FrontmostTest;
    using ProbeRunner = std::function<void(std::function<bool()> probe, std::function<void(bool)> done)>;

    /// A completion card ends after this long.
    static constexpr Duration completionCardLifetime = std::chrono::seconds(5);
    /// The glance indicator goes out after this long.
    static constexpr Duration glanceIndicatorLifetime = std::chrono::seconds(600);

    /// The surface the cards are announced on, and where "completionNotificationStyle" and
    /// "rotationInterval" are read, afresh on every use; a pending timer or tab check does nothing once
    /// `alive` is false.
    struct Links : ChannelBasics {
        Port<PanelSurface> surface;
        // What it asks of the state's chores (in the basics): the hidden cards and the test of the terminal
        // in front.
        /// The card runs inside a desktop app, which has no terminal tab to look at.
        std::function<bool(const SessionSnapshot&)> desktopHosted;
        /// Whether the card's own terminal tab shows; may take a while (a terminal's tool, a database another
        /// program holds locked), and holds nothing of the application.
        std::function<bool(const SessionSnapshot&)> tabVisible;
        /// Runs `probe` off the main thread and hands its answer to `done` on the main queue; absent, on a
        /// queue of the channel's own.
        ProbeRunner runProbe;
    };

    CompletionChannel(CardStore& store, Links links);
    CompletionChannel(const CompletionChannel&) = delete;
    CompletionChannel& operator=(const CompletionChannel&) = delete;
    ~CompletionChannel() { stopTimers(); }
    /// Cancels the completion card's, the glance indicator's and the rotation's timers.
    void stopTimers();

    // ---- Completions ----

    /// "completionNotificationStyle" when it names a style; else the older "autoExpandOnCompletion" switch,
    /// absent or on meaning expand.
    CompletionStyle completionStyle() const { return completionStyle(*links_.settings); }
    static CompletionStyle completionStyle(const SettingsBackend& settings);
    /// Announces the finished card by the style; a card queued already, or whose card is up, once.
    void enqueueCompletion(const std::string& sessionId) override;
    /// Shows a completion card when the card may open the zidize by itself or its terminal tab is hidden. The
    /// tab is looked at off the main thread; the card is decided on once the answer is back.
    void showCompletion(const std::string& sessionId);
    void showCompletion(const std::string& sessionId, const FrontmostTest& isTerminalFrontmost);
    /// Puts the card's completion card up, when the surface up may be replaced, for `completionCardLifetime`.
    void doShowCompletion(const std::string& sessionId);
    /// The completion card's time is up: it stays while the pointer is on it, else the next pending card or
    /// the collapsed zidize follows.
    void showNextCompletionOrCollapse();
    /// Shows the first queued completion whose card is still there, popping in; false when none was.
    bool showQueuedCompletion();
    /// Empties the queue and stops the shown completion card's timer.
    void cancelCompletionQueue() override;
    /// Stops the shown completion card's timer.
    void cancelAutoCollapse();
    /// Blocks until the tab checks started on the channel's own queue have run; their answers then wait on
    /// the main queue.
    void waitForTabChecks();
    /// The card went: it leaves the queue.
    void forget(const std::string& sessionId);
    void flashGlanceCompletionIndicator();
    /// The zidize opened: the glance indicator goes out.
    void endGlance();

    bool glanceCompletionActive() const { return glanceCompletionActive_; }
    const std::optional<CancelHandle>& autoCollapseTask() const { return autoCollapseTask_; }
    const std::vector<std::string>& completionQueue() const { return completionQueue_; }
    bool completionHasBeenEntered() const { return completionHasBeenEntered_; }
    void setCompletionHasBeenEntered(bool entered);
    bool deferCollapseOnMouseLeave() const { return deferCollapseOnMouseLeave_; }
    void setDeferCollapseOnMouseLeave(bool defer);

    // ---- The rotation ----

    /// The visible working, background and waiting cards: the most pressing first, then the latest.
    void refreshActiveIds();
    const std::vector<std::string>& cachedActiveIds() const { return cachedActiveIds_; }
    /// The card the zidize should focus on when its card leaves; absent when none is active.
    std::optional<std::string> mostActiveSessionId() const;
    /// Rotates through the active cards while there are two or more, else stops and focuses the one.
    void startRotationIfNeeded();
    void rotateToNextSession();
    /// The compact zidize no longer shows the card: the focus and the rotation move on.
    void compactBarDidHideSession(const std::string& sessionId) override;
    const std::optional<std::string>& rotatingSessionId() const { return rotatingSessionId_; }
    bool rotationTimerRunning() const { return rotationTimer_.has_value(); }

private:
    void setRotatingSessionId(std::optional<std::string> id);

    CardStore& store_;
    Links links_;
    bool glanceCompletionActive_ = false;
    std::optional<CancelHandle> glanceDismissTask_;
    std::optional<CancelHandle> autoCollapseTask_;
    std::vector<std::string> completionQueue_;
    bool completionHasBeenEntered_ = false;
    bool deferCollapseOnMouseLeave_ = false;
    std::vector<std::string> cachedActiveIds_;
    // The shown active cards in rotation order (weight, then most recent, then id), kept from the changed
    // cards and the changes of the hidden set; `activeKeys_` is each entry's key in it.
    using ActiveKey = std::tuple<int, TimePoint, std::string>;
    struct ActiveOrder {
        bool operator()(const ActiveKey& left, const ActiveKey& right) const;
    };
    std::set<ActiveKey, ActiveOrder> activeOrder_;
    std::map<std::string, ActiveKey> activeKeys_;
    std::set<std::string> activeHidden_;
    std::optional<std::string> rotatingSessionId_;
    std::optional<CancelHandle> rotationTimer_;
    /// Made on the first tab check without `runProbe`; a thread of its own, since a check may wait seconds.
    std::unique_ptr<SerialQueue> tabChecks_;
};

} // namespace vidav
