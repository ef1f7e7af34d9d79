// Reordering the list by dragging: a card to a new seat in its group or another group, a group's head to a
// new place among the groups of its band (pinned groups among themselves, the others among themselves), and
// the same moves as accessibility actions. The view makes rows only for what is in view and a margin; it
// reports where each row it made is drawn, in one list coordinate space (the scroll view's document, y
// growing downwards), whenever they move, and hands over the pointer. The rows not made are placed by the
// rows' order from the made ones, and a live drag takes every new report, so its seats follow the rows an
// auto-scroll makes. Everything else, which drags may start, where a drop lands, what it stores, the drop
// line, the caption and the auto-scroll, is decided here on the main thread, by the list's model.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/SessionList/SessionListController.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/CardDropResolver.h"
#include "ZovirOrez/SessionList/GroupDropSnapper.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class L10n;

using DragRect = CardDropResolver::Rect;
using DragPoint = CardDropResolver::Point;

/// Where every head and card of the list is, in the list's coordinate space, whether its row is made or not.
struct ListDragFrames {
    std::map<std::string, DragRect> cards; ///< by session id
    std::map<std::string, DragRect> heads; ///< by group label: an open header or a folded strip
    double contentHeight = 0;              ///< where the last row ends
    bool operator==(const ListDragFrames&) const = default;
};

/// The rows the list view has made, each where it is drawn, by the row's key (`ListRow::key`).
struct MadeRows {
    std::map<std::string, DragRect> frames;
    double spacing = 0; ///< between one row and the next
    bool operator==(const MadeRows&) const = default;
};

namespace ListDragLayout {

/// The kinds of row whose heights are alike.
enum class Shape { head, strip, card, zone, collapse, other };
/// How tall the made rows of each shape were when last seen.
using TypicalHeights = std::map<Shape, double>;

/// Every head's and card's frame from the rows as the list draws them (a boxed card of the needs-you zone
/// scrolls inside its head and is no row of its own): a made row where it is drawn, each row not made
/// `spacing` below the row above it, or above the row below it for those before the first made row, as tall
/// as the made rows of its shape are on average (as they were when last seen, else as every made row).
/// `typical` learns the made rows' heights. Nothing when no row is made. The needs-you zone's rows take
/// their room but are no seats.
[[nodiscard]] ListDragFrames place(const std::vector<ListRow>& rows, const MadeRows& made,
                                   TypicalHeights& typical);

} // namespace ListDragLayout

namespace ListDragZones {

/// A press has to travel this far before it becomes a drag.
inline constexpr double threshold = 6;
/// "conversationWellHeight" when the setting is absent.
inline constexpr double defaultWellHeight = 140;

/// Whether a press at `start` (list coordinates) on a card drawn at `frame` may start dragging it: never on
/// the card's own controls (the trailing strip, the bottom trailing corner, the title line's control), a
/// Virare card only by its top, and never inside an open conversation well (`wellHeight`, when open, is
/// the "conversationWellHeight" setting).
[[nodiscard]] bool cardStartsDrag(const DragRect& frame, DragPoint start, bool virare,
                                  std::optional<double> wellHeight);
/// The trailing width of a group's head that keeps its buttons clickable: none on a folded strip.
[[nodiscard]] double headHandleInset(const ListSection& section, bool folded, bool archivable);

} // namespace ListDragZones

/// One live card drag.
struct CardDragState {
    std::string sessionId;
    std::string key; ///< the card's pin key at the start
    std::string group;
    int seat = 0; ///< among the group's drawn cards
    bool pinned = false;
    DragRect seatFrame;
    double pointerStartY = 0;
    double pointerY = 0; ///< follows the content while it auto-scrolls
    std::vector<GroupDropSnapper::Slot> slots;
    std::vector<CardDropResolver::Slot> candidates;
    int draggedIndex = 0;
    double pointerX = 0;
    std::vector<CardDropResolver::RefusedGroup> refused;
    std::vector<CardDropResolver::PinnedWall> walls;

    [[nodiscard]] CardDropResolver::Verdict verdict() const;
    /// Where the card would land now; none over a refusing group and on the card's own place.
    [[nodiscard]] std::optional<CardDropResolver::Target> target() const;
};

/// One live group drag.
struct GroupDragState {
    std::string label;
    GroupDropSnapper::Band band;
    std::vector<std::string> draggableLabels; ///< every group of the list, top to bottom
    bool pinned = false;
    DragRect seat;
    double pointerStartY = 0;
    double pointerY = 0;
    std::vector<GroupDropSnapper::Slot> slots;
    int draggedIndex = 0;

    struct Drop {
        std::vector<std::string> bandLabels;
        std::size_t seat = 0;
        bool operator==(const Drop&) const = default;
    };
    /// The labels the dragged one moves among and its new seat there; none on its own place.
    [[nodiscard]] std::optional<Drop> drop() const;
};

/// The scrolling surface of the list, as the auto-scroll sees it; offsets in the list's coordinate space.
class DragScrollSurface {
public:
    struct Bounds {
        double offset = 0;    ///< the visible part's top
        double height = 0;    ///< the visible part's height
        double minOffset = 0; ///< how far up it may scroll
        double maxOffset = 0; ///< how far down it may scroll
    };
    virtual ~DragScrollSurface() = default;
    /// Absent while there is nothing to scroll (no content).
    [[nodiscard]] virtual std::optional<Bounds> bounds() const = 0;
    virtual void scrollTo(double offset) = 0;
};

/// Scrolls the list while a dragging pointer rests near the top or bottom of the visible part, 60 steps a
/// second, and tells the drag how far the content moved under the pointer.
class GroupDragScrollHandle {
public:
    static constexpr double edge = 24;
    static constexpr double step = 4;
    static constexpr Duration tickInterval = std::chrono::microseconds{16'667};

    explicit GroupDragScrollHandle(MainQueue& queue) : queue_(queue) {}
    ~GroupDragScrollHandle() { stop(); }
    GroupDragScrollHandle(const GroupDragScrollHandle&) = delete;
    GroupDragScrollHandle& operator=(const GroupDragScrollHandle&) = delete;

    /// Held weakly: a surface that goes away makes every step 0.
    void setScrollView(std::weak_ptr<DragScrollSurface> surface) { surface_ = std::move(surface); }
    /// Runs `tick` every 1/60 s until stopped; a running timer is replaced.
    void start(std::function<void()> tick);
    void stop();
    [[nodiscard]] bool running() const { return running_; }
    /// One step when `pointerY` is within `edge` of the visible part's top or bottom (the top wins), held
    /// inside the document; how far the visible part moved.
    double autoscroll(double pointerY);

private:
    void schedule();

    MainQueue& queue_;
    std::weak_ptr<DragScrollSurface> surface_;
    std::function<void()> tick_;
    CancelHandle pending_;
    bool running_ = false;
};

/// The line drawn where a drop would land.
struct DropLine {
    ThemeColor hue;
    double inset = 0; ///< on both sides
    double y = 0;     ///< the line's top: one point above the slot
    int slot = 0;     ///< changes of it animate the line
    bool operator==(const DropLine&) const = default;
};

/// Why a drop is refused or redirected, and where the list says it.
struct DragCaptionPlacement {
    std::string text;
    double y = 0;
    bool operator==(const DragCaptionPlacement&) const = default;
};

/// The list's drag model. Reads the sections, folds and expansions of the list's controller and stores
/// drops through the state and the panel stores.
class SessionListDrag {
public:
    struct Setup {
        /// The card whose conversation well is open, if any.
        std::function<std::optional<std::string>()> openWell;
        /// A drag began: tooltips go and a well the hover opened closes.
        std::function<void()> dragBegan;
        /// The drag state, its pointer or the auto-scroll changed what is drawn.
        std::function<void()> changed;
        /// The texts; the shared table when absent.
        const L10n* l10n = nullptr;
    };

    SessionListDrag(SessionListController& list, MainQueue& queue, SettingsBackend& defaults, Setup setup);
    ~SessionListDrag();
    SessionListDrag(const SessionListDrag&) = delete;
    SessionListDrag& operator=(const SessionListDrag&) = delete;

    /// Where the rows the view made are drawn now. A live drag takes the new places at once: its seats, walls
    /// and refusing groups follow, and so does its lift, should the dragged row itself have moved.
    void reportRows(MadeRows rows);
    /// Every head and card where the live drag, or the last one, saw it.
    const ListDragFrames& frames() const { return frames_; }
    GroupDragScrollHandle& scroll() { return scroll_; }

    /// The pointer pressed at `start` on the card is now at `at`: starts a drag when none is live and the
    /// press may start one, else moves the live drag of this card.
    void cardDragChanged(const std::string& sessionId, DragPoint start, DragPoint at);
    /// The press on the card ended: a live drag of this card drops.
    void cardDragEnded(const std::string& sessionId);
    void groupDragChanged(const std::string& label, DragPoint start, DragPoint at);
    void groupDragEnded(const std::string& label);
    void cancelCardDrag();
    void cancelGroupDrag();

    /// Run after each redraw of the list: a dragged card or group that is no longer drawn ends its drag; a
    /// live one takes the new rows.
    void listRedrawn();
    /// The list left the screen: every drag ends, storing nothing.
    void listGone();

    const std::optional<CardDragState>& cardDrag() const { return cardDrag_; }
    const std::optional<GroupDragState>& groupDrag() const { return groupDrag_; }
    /// Any drag is live: cards ignore hover and clicks.
    bool active() const { return cardDrag_.has_value() || groupDrag_.has_value(); }
    /// Up from a card drop until the main queue's next turn: the drop's mouse-up opens no card.
    bool dropLatchRaised() const { return latch_; }
    /// How far the dragged card or head is drawn from its place; none for anything not dragged.
    std::optional<double> cardLift(const std::string& sessionId) const;
    std::optional<double> groupLift(const std::string& label) const;

    std::optional<DropLine> dropLine() const;
    std::optional<DragCaptionPlacement> caption() const;
    /// The drop line's colour for a group: the Codex app's mark, the Claude apps' tertiary text, else the
    /// workspace's hue.
    static ThemeColor dropLineHue(const std::string& label, const std::vector<ListSection>& sections);

    /// The trailing width of a drawn group's head that starts no drag.
    double handleInset(const std::string& label) const;

    // ---- Accessibility moves ----

    bool canMoveCard(const std::string& sessionId, int delta) const;
    void moveCard(const std::string& sessionId, int delta);
    bool canMoveGroup(const std::string& label, int delta) const;
    void moveGroup(const std::string& label, int delta);

private:
    /// The sections that carry a head and may be dragged among: workspace and trailing groups.
    std::vector<ListSection> headerSections() const;
    const ListSection* headerSection(const std::string& label) const;
    std::vector<std::string> renderedIds(const ListSection& section) const;
    bool folded(const ListSection& section) const;
    bool pinnedCard(const std::string& sessionId) const;

    struct Candidates {
        std::vector<CardDropResolver::Slot> slots;
        std::vector<double> ys;
    };
    std::optional<Candidates> cardCandidates(const std::vector<ListSection>& sections,
                                             bool draggingPinned) const;
    std::vector<CardDropResolver::RefusedGroup> refusedGroups(const std::vector<ListSection>& sections) const;
    std::vector<CardDropResolver::PinnedWall> pinnedWalls(const std::vector<ListSection>& sections,
                                                          bool draggingPinned) const;
    /// Where the group `label` sits among the heads and the band it may move in (the pinned groups lead, and
    /// each kind moves among its own), without copying the sections: the heads' moves are asked for every
    /// head of every redraw.
    struct GroupPlace {
        int index = 0;
        GroupDropSnapper::Band band;
        bool pinned = false;
    };
    std::optional<GroupPlace> groupPlace(const std::string& label) const;
    std::optional<std::vector<double>> dragSlotTops(const std::vector<ListSection>& sections) const;
    double dragContentBottom(const std::vector<ListSection>& sections) const;

    /// Places every row from the view's last report.
    void placeRows();
    /// The card's drag over the rows as placed now, all but the pointer; none when it may not be dragged.
    std::optional<CardDragState> cardDragOver(const std::string& sessionId) const;
    std::optional<GroupDragState> groupDragOver(const std::string& label) const;
    /// A live drag takes the rows as placed now.
    void followRows();

    void beginCardDrag(CardDragState drag);
    void endCardDrag(const CardDragState& drag);
    void beginGroupDrag(GroupDragState drag);
    void endGroupDrag(const GroupDragState& drag);
    void storeGroupMove(const std::string& label, std::size_t seat,
                        const std::vector<std::string>& bandLabels, bool pinned);
    void tick();
    void changed() const;
    const L10n& l10n() const;

    SessionListController& list_;
    PanelCardReads& reads_;
    PanelArrangement& arrangement_;
    MainQueue& queue_;
    SettingsBackend& defaults_;
    Setup setup_;
    GroupDragScrollHandle scroll_;
    MadeRows made_;
    std::uint64_t reports_ = 0;
    ListDragLayout::TypicalHeights typicalHeights_;
    /// The report and the list's run the frames were placed from.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> placedAt_;
    ListDragFrames frames_;
    std::optional<CardDragState> cardDrag_;
    std::optional<GroupDragState> groupDrag_;
    bool latch_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
