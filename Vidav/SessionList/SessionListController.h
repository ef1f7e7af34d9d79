// The open list's redraw, run once per main-queue turn after the state or one of the list's settings changed:
// the seal, hidden, pending and priority sets, the sections, the needs-you zone's estimate and the sections'
// height budget, and the keyed rows a view draws from them (heads, cards, collapse rows, the focus residue
// line and the expand link). It keeps the folded and expanded groups, the list's own view state.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/AppState/PanelPopover.h"
#include "Vidav/CardControls/GroupHeaderMenu.h"
#include "Vidav/SessionList/ChipRow.h"
#include "Vidav/SessionList/GroupHeader.h"
#include "Vidav/SessionList/NeedsYouZone.h"
#include "Vidav/SessionList/SessionListSections.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/LimitNoticePlan.h"
#include "ZovirOrez/SessionList/SessionListBudget.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

enum class ListRowKind { head, card, collapse, residue, expand, notice };

/// One row of the drawn list (the limit notice, between the needs-you zone and the sections, is one too).
/// `key` is unique among the rows and stays with the thing it draws (a group's
/// head by its label, a card by its session id), so a view keeps a row's own state while rows move.
struct ListRow {
    std::string key;
    ListRowKind kind = ListRowKind::card;
    /// The section the row belongs to: its label and kind (head, card and collapse rows).
    std::string label;
    SectionKind sectionKind = SectionKind::workspace;

    // Heads.
    bool folded = false; ///< drawn as the collapsed strip
    std::optional<std::string>
        appGroup;               ///< the app whose branded header it gets ("codex", "virare", "claudechat")
    int count = 0;              ///< the section's card count (the expand link: every session)
    std::string title;          ///< as the header shows it, before upper-casing
    std::string accessibleName; ///< the app group's spoken name, else the title
    std::string summary;        ///< a folded strip's spoken count by status
    std::vector<StripDot> dots; ///< a folded strip's dots
    bool parked = false;        ///< some card of the group carries the priority mark
    bool isUserPinned = false;
    std::vector<std::string> archivableIds;
    std::string appMark; ///< "codex" or "claude" for an app group's mark
    std::string appWord; ///< an app group's word after its title

    // Cards.
    std::string sessionId;
    std::optional<std::string> workspaceLabel; ///< only in workspace sections
    std::optional<std::string> pinKey;         ///< only in workspace and trailing sections
    bool isPinned = false;                     ///< the card sits in the needs-you section
    bool isSealed = false;
    bool isPending = false;
    bool isCompletion = false;
    // Cards of the needs-you zone: a just-answered card cools in place, and the zone's last card closes
    // the plate.
    bool cooling = false;
    double warmth = 1;
    bool zoneLast = false;
    NeedsYouZone::RowLook look;

    // The needs-you zone's head: the held plate is released (folding to nothing).
    bool releasing = false;
    /// The zone's head and cards while the zone holds `NeedsYouZone::scrollsFrom` cards or more: the cards
    /// scroll inside the plate's own box, which the head draws whole.
    bool boxed = false;

    // Collapse rows: the withheld cards by status, and whether they are shown as well.
    int hiddenWorking = 0;
    int hiddenPending = 0;
    int hiddenIdle = 0;
    int hiddenDone = 0;
    bool expanded = false;

    /// The collapse row's, the residue line's and the expand link's words; the limit notice's title.
    std::string text;

    // The limit notice: its one sentence when the stalls share it, what it speaks, and whether the list is
    // narrowed to the stalled sessions.
    std::optional<std::string> sentence;
    bool filtering = false;

    // The focus residue line.
    FocusResidue residue;
    bool nothingLeft = false;

    bool operator==(const ListRow&) const = default;
};

/// Everything one redraw derived.
struct SessionListFrame {
    std::optional<std::string> onlySessionId;
    std::set<std::string> sealed;
    std::set<std::string> hidden;
    std::set<std::string> pending;
    std::set<std::string> parked; ///< the priority set
    std::size_t archivedRowCount = 0;
    std::vector<ListSection> sections; ///< as the section builder returned them
    std::optional<ListSection> needsYou;
    std::vector<ListSection> listSections; ///< every section the sections block draws
    FocusResidue residue;
    int needsYouCount = 0;
    bool chipRow = false;
    /// The chip row's items while it shows; none otherwise.
    std::vector<Chip> chips;
    SessionListSections::BucketCounts counts;
    std::optional<LimitNoticePlan> limitPlan;
    /// Under the sections: the archive's undo strip (in completion mode too), the usage-bridge offer and
    /// the account meters' rows (the current meters, the tightest few), both only in the whole list.
    bool undoStrip = false;
    bool usageOffer = false;
    std::vector<AccountMeter> meters;
    SessionListBudget::ZoneEstimate zone;
    double drawerHeight = 0;
    double sectionsHeight = 0;
    std::vector<ListRow> rows;
};

/// Where the archived-sessions button sits; the archived list's popover points at it.
struct DoorAnchor {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    /// A rectangle without area says nothing about the button.
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const DoorAnchor&) const = default;
};

class SessionListController {
public:
    /// How long the needs-you zone flashes after its chip is tapped.
    static constexpr Duration zonePulseLife = std::chrono::milliseconds(300);

    struct Setup {
        /// The needs-you section's label: the localised "status_waiting" in upper case.
        std::function<std::string()> needsYouLabel;
        /// How far a card's conversation drawer is open, 0 to 1.
        std::function<double(const std::string&)> conversationReveal;
        /// The texts; the shared table when absent.
        const L10n* l10n = nullptr;
        /// The system asks for reduced motion; off when absent.
        std::function<bool()> reduceMotion;
        /// Opens the settings window (on the page asked for through `SettingsNavigation`); none when absent.
        std::function<void()> showSettings;
        /// Whether the list runs in the turn after each change of the state on its own. An owner that paces
        /// its presentations turns this off and calls `run` when it presents, so that the rows change in the
        /// same presentation as the rest of the view.
        bool followsState = true;
    };

    /// The settings whose change re-runs the list.
    static const std::vector<std::string>& observedKeys();

    /// Runs nothing until `appear`.
    SessionListController(PanelCardReads& reads, PanelCardActions& actions, PanelArrangement& arrangement,
                          PanelJumps& jumps, MainQueue& queue, SettingsBackend& settings);
    SessionListController(PanelCardReads& reads, PanelCardActions& actions, PanelArrangement& arrangement,
                          PanelJumps& jumps, MainQueue& queue, SettingsBackend& settings, Setup setup);
    /// The roles of the state the list's own parts (its drag, chip row and actions) work through.
    PanelCardReads& reads() { return reads_; }
    PanelCardActions& actions() { return actions_; }
    PanelArrangement& arrangement() { return arrangement_; }
    ~SessionListController();
    SessionListController(const SessionListController&) = delete;
    SessionListController& operator=(const SessionListController&) = delete;

    /// The list comes on screen showing every session (`onlySessionId` absent) or one session's card alone;
    /// runs now. In the normal list it asks for the sessions' git facts.
    void appear(std::optional<std::string> onlySessionId);
    /// The list leaves the screen: the archive's undo offer goes with it, and nothing runs until it appears.
    /// Hands back what it last drew (nothing when it was not on screen), for a view that keeps it out of
    /// sight; the next appearance draws afresh and tells.
    SessionListFrame disappear();
    bool onScreen() const { return onScreen_; }
    /// Off screen: what the whole list would draw if it appeared now, for a view that builds its rows out of
    /// sight ahead of the appearance. Nothing is told: no git facts are asked, no change handler runs, the
    /// run is not counted, and the list stays off screen with nothing drawn. On screen: what it drew.
    SessionListFrame prepare();

    /// What the last run derived.
    const SessionListFrame& frame() const { return frame_; }
    std::uint64_t runCount() const { return runCount_; }
    /// Called after each run whose rows or counts differ from the last.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    /// The collapse row: shows a group's withheld cards as well, or hides them again. Runs on the next turn.
    void toggleExpanded(const std::string& label);
    const std::set<std::string>& expandedGroups() const { return expandedGroups_; }
    const std::set<std::string>& collapsedGroups() const { return collapsedGroups_; }

    /// Folds an open group or unfolds a folded one, in the view and in "collapsedPanelGroups" together.
    /// Never the needs-you section; ignored while a group is dragged and in the turn its drop ends.
    void toggleCollapsed(const std::string& label);
    /// A group drag starts or ends without a drop.
    void setGroupDragActive(bool active);
    /// A group drag ends in a drop: folding stays ignored until the next turn of the main queue, so the
    /// drop's own mouse-up does not fold the group it lands.
    void groupDropped();
    /// Archives the given sessions, skipping any the state refuses; the group's archive offers no undo and
    /// withdraws the offer an earlier card's archive left.
    void archiveGroup(const std::vector<std::string>& ids);
    /// Pins or unpins a group's workspace label and republishes the stored pins.
    void togglePin(const std::string& label);
    /// Republishes the stored pins ("pinnedWorkspaces", "pinnedSessions") to the state.
    void reloadPins();
    /// The expand link: from the lone completion card to the whole list, with the queued completions dropped.
    void openFullList();
    /// The right-click menu's model of the drawn group `label`; absent when no such group is drawn.
    std::optional<GroupHeaderMenuModel> headerMenuModel(const std::string& label) const;

    /// The limit notice's filter control: the list narrows to the stalled sessions, or widens again.
    void toggleLimitFilter();
    /// The notice's cross: it stays away while the stalls it counted last, and the list widens again.
    void dismissLimitNotice();
    /// The usage-bridge offer is answered and never shown again; `turnOn` opens the usage settings page.
    void answerUsageOffer(bool turnOn);
    /// The undo strip: the last archived card comes back.
    void undoArchive();

    /// The needs-you chip flashes the zone for `zonePulseLife` from the tap; nothing under reduced motion.
    /// Every tap starts its own reset, so a second tap during a flash does not lengthen it.
    void pulseNeedsYouZone();
    bool zonePulse() const { return zonePulse_; }

    /// A chip of the row was tapped (`Chip::id`): a bucket chip flips its hide setting, the Priority chip
    /// priority focus (only while it counts a card), the needs-you chip flashes the zone and the archived
    /// button opens the door, never closing it.
    void pressChip(const std::string& id);
    /// The pointer entered or left the chip with `hoverKey`. A chip that leaves the row takes its key along.
    void hoverChip(const std::string& hoverKey, bool inside);
    const std::set<std::string>& hoveredChipLabels() const { return hoveredChipLabels_; }

    /// Opens or closes the archived list's popover (the button, a click outside, its last row leaving);
    /// every change is told to the state, which keeps the panel open while the popover is.
    void setArchivedDoorOpen(bool open);
    bool archivedDoorOpen() const { return archivedDoorOpen_; }
    /// The button's place as last drawn; an empty rectangle keeps the one before.
    void publishArchivedDoorAnchor(DoorAnchor anchor);
    /// Absent until the button has shown itself: the popover then points at the whole chip row.
    std::optional<DoorAnchor> archivedDoorAnchor() const;

    /// Runs now.
    void run();

    /// The app whose branded head a section gets: the Codex app section whatever its first card, else a
    /// desktop-chat app's trailing section by its source; a terminal group of Codex sessions gets none.
    static std::optional<std::string> appGroupOf(const ListSection& section);

private:
    void schedule();
    /// The chip row leaves the screen: a popover open on it must not keep the panel open.
    void chipRowGone();
    const L10n& l10n() const;
    const ListSection* drawnSection(const std::string& label) const;
    std::vector<ListRow> rowsFor(PanelCardReads& reads, PanelArrangement& arrangement,
                                 const SessionListFrame& frame);
    /// The row's chips of `frame`, with the hover keys of chips no longer in it dropped.
    std::vector<Chip> chipsFor(const SessionListFrame& frame, const ListFilterSettings& filters);

    PanelCardReads& reads_;
    PanelCardActions& actions_;
    PanelArrangement& arrangement_;
    PanelJumps& jumps_;
    MainQueue& queue_;
    SettingsBackend& settings_;
    Setup setup_;
    PanelCardReads::ObserverId observer_ = 0;
    std::vector<SettingsBackend::KeyObserverID> keyObservers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool posted_ = false;
    bool onScreen_ = false;
    /// Inside `prepare`: the run tells nothing and is not counted.
    bool preparing_ = false;
    std::optional<std::string> onlySessionId_;
    std::set<std::string> expandedGroups_;
    std::set<std::string> collapsedGroups_;
    std::optional<ListFilterSettings> lastFilters_;
    bool groupDrag_ = false;
    bool justDropped_ = false;
    SessionListFrame frame_;
    std::uint64_t runCount_ = 0;
    bool zonePulse_ = false;
    std::set<std::string> hoveredChipLabels_;
    bool archivedDoorOpen_ = false;
    DoorAnchor archivedDoorAnchor_;
    std::function<void()> changed_;
};

} // namespace vidav
