// Everything a session card decides, from its record, the list's flags for it, what the state knows about it,
// the settings and the time: its frame, the identity line, the chips and controls of the title row, the rows
// under it and their order, the strips, the rail, the account tag and the accessibility actions. The card's
// QML only draws what this says; nothing here reads a window or a clock of its own.
#pragma once

#include "ZovirOrez/AccountUsage/AccountTag.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelStrings.h"
#include "ZovirOrez/SessionList/PanelTerm.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The settings a card reads. A key never written reads as the card's own default, which for the Boolean
/// switches is on.
struct CardSettings {
    int contentFontSize = 11;
    int aiMessageLines = 1;
    bool showModelTag = true;
    bool showTimeTag = true;
    bool virareCardFollowsAppearance = true;
    bool virareShowModelTag = true;
    bool virareShowTimeTag = true;
    bool showDeveloperDetails = false;
    bool showSubagentsBox = true;
    bool subDotsUnderCreature = true;
    bool stageNiche = true;
    int mascotSpeed = 100;
    bool showAccountTag = true;
    bool conversationWellEnabled = true;
    bool conversationWellOnAskRows = true;
    bool conversationWellHover = false;
    double conversationWellHeight = 140;

    static CardSettings read(const SettingsBackend& store);

    bool operator==(const CardSettings&) const = default;
};

/// The flags only the list knows, and what the application state knows about the card.
struct CardInputs {
    std::string sessionId;
    bool isCompletion = false;
    bool isPinned = false;
    std::optional<std::string> pinKey;
    bool isSealed = false;
    bool isPending = false;
    /// The conversation well of this card is the open one.
    bool wellOpen = false;

    // From the state.
    std::optional<std::string> herdrPaneName;
    /// The raw workspace label of the card; stripped here.
    std::optional<std::string> workspaceLabel;
    std::optional<AccountTagWords> accountWords;
    bool canJump = true;
    /// The card's permission request has a place in the queue.
    bool inPermissionQueue = false;
    bool hasJumpFailure = false;
    bool childTaskLine = false;
    bool codexQuestionAnsweredInPanel = false;
    bool chatAppAnswerHint = false;

    bool operator==(const CardInputs&) const = default;
};

struct CardFrame {
    bool askRow = false;
    bool virare = false;
    double paddingHorizontal = 13;
    double paddingTop = 8;
    double paddingBottom = 8;
    double outerHorizontal = 6;
    /// The face, edge, sheen and shadow of a raised card; none on an ask row.
    bool raised = true;
    ThemeColor edge;
    double edgeOpacity = 1;
    double stageColumnWidth = 64;
    double stageWidth = 56;
    double stageHeight = 50;
    double mascotSize = 38;
    /// No niche with "stageNiche" off or on a Virare card (its dusk scene takes the place).
    std::optional<ThemeColor> nicheFill;
    double footLightOpacity = 0.16;

    bool operator==(const CardFrame&) const = default;
};

struct CardIdentity {
    bool askRowForm = false;
    std::string title;
    std::string titleSpoken;
    ThemeColor projectColor;
    /// A filled dot while active, a ring in `restRingInk` at rest.
    bool active = false;
    ThemeColor restRingInk;
    /// The conversation disclosure takes the dot's place.
    bool disclosure = false;

    std::optional<PanelTerm> stateWord;
    std::string stateWordText; ///< as written; the view shows it in capitals
    std::string stateWordSpoken;
    ThemeColor stateWordColor;
    /// The priority mark stands before the state word (else, for a parked card, in the meta run).
    bool priorityMarkBeforeWord = false;

    std::optional<std::string> gitBranch; ///< with " ⧉" for a worktree
    std::optional<std::string> sessionLabel;
    std::optional<std::string> shortId; ///< "#" and the short id

    // The ask-row form.
    std::string slug;
    ThemeColor swatch;
    std::string slugSpoken;
    std::optional<std::string> askSessionName;

    bool operator==(const CardIdentity&) const = default;
};

struct CardChip {
    enum class Kind {
        priorityMark,
        virarePresence,
        virareModel,
        modelGap,
        model,
        virareWaiting,
        remoteHost,
        interrupted,
        yolo,
        clock,
        terminalBadge
    };
    Kind kind = Kind::terminalBadge;
    std::string text;
    bool tabular = false;
    ThemeColor color;
    std::string systemImage;
    bool sunburst = false;
    /// The agent's mark as a chip icon: a source name.
    std::string brandSource;
    std::string spokenLabel;
    bool semibold = false;
    double fillOpacity = 0;
    std::string tooltip;
    bool elideMiddle = false;
    double maxWidth = 0; ///< 0: its ideal width

    bool operator==(const CardChip&) const = default;
};

/// The control run: dismiss or archive in the first seat, then priority and pin unless an ask row.
struct CardControls {
    /// On the title row (after the meta run) rather than at the card's foot.
    bool onTitleRow = false;
    bool dismissSeat = false; ///< the dismiss-from-needs-you button in place of archive
    bool priorityAndPin = false;
    bool pinReserved = false; ///< no pin key: an empty 16 × 16 seat
    bool pinned = false;
    bool parked = false;
    double spacing = 6;

    bool operator==(const CardControls&) const = default;
};

/// The rows of the content column under the title row, in their order.
enum class CardRow {
    agentListCaption,
    childTaskLine,
    virareFolderRow,
    permissionBlock,
    cursorQuestionBlock,
    failureLine,
    jumpFailureBanner,
    askHeadline,
    codexAnswerHint,
    chatAppAnswerHint,
    lastPrompt,
    conversationLines,
    serverWaitLine,
    limitStallLine,
    subagentRow
};
std::string_view cardRowName(CardRow row);

struct CardConversationLines {
    std::optional<ChatMessage> message;
    /// Working without a tool: the "thinking" indicator.
    bool thinking = false;
    /// Working with a tool: its description, else its name.
    std::optional<std::string> activity;
    std::optional<int> aiLineLimit;

    bool operator==(const CardConversationLines&) const = default;
};

struct CardStripCellView {
    std::string id;
    bool background = false;
    bool live = false;
    std::string tooltip;

    bool operator==(const CardStripCellView&) const = default;
};

struct CardAccessibilityAction {
    std::string name; ///< the action's localisation key, which names it to `SessionCardActions`
    std::string label;

    bool operator==(const CardAccessibilityAction&) const = default;
};

struct CardPresentation {
    std::string source; ///< the agent, whose creature the stage shows
    CardFrame frame;
    CardIdentity identity;
    std::vector<CardChip> metaRun;
    CardControls controls;
    std::vector<CardRow> rows;
    CardConversationLines conversation;
    std::optional<std::string> lastPrompt;
    std::optional<std::string> virareFolderDoor;
    /// The terminal badge's inputs.
    bool badgeRemote = false;
    std::string badgeTerminalName;
    std::string badgeBundleId;

    /// The dot strip under the creature: rows of at most 4 cells, subagents above background tasks.
    std::vector<std::vector<CardStripCellView>> dotStrip;
    /// The subagent row's own cells (with "subDotsUnderCreature" off) and its label lines.
    std::vector<CardStripCellView> subagentRowCells;
    std::vector<std::string> subrailLines;

    /// The rail (tick seat and folder seat) and the reserve the rows under the title give up for the
    /// control run at the foot; none while the session needs input.
    bool rail = false;
    double trailingReserve = 0;
    bool tickSeatEmpty = false;
    std::optional<std::string> folderDoorCwd;

    AccountTagSlot accountSlot = AccountTagSlot::none;
    std::optional<AccountTagWords> accountWords;
    std::string accountSpoken;

    bool conversationEligible = false;
    bool conversationOpen = false;

    bool buttonTrait = false;
    std::vector<CardAccessibilityAction> accessibilityActions;

    bool operator==(const CardPresentation&) const = default;
};

/// The texts a card looks up by key; the application passes the language tables, tests may pass English.
using CardText = std::function<std::string(std::string_view key, const std::vector<std::string>& arguments)>;

namespace CardPresenter {

CardPresentation present(const SessionSnapshot& session, const CardInputs& inputs,
                         const CardSettings& settings, TimePoint now, const PanelStrings& strings,
                         const CardText& text);

/// The state colour: alert for an unseen failure, else by status.
ThemeColor statusNameColor(const SessionSnapshot& session);
/// Sealed cards always draw a word; cards the agent list keeps quiet and cards that need input draw none.
bool drawsStateWord(const SessionSnapshot& session, bool isSealed);
/// Whether the card may show a conversation well.
bool conversationPreviewEligible(const SessionSnapshot& session, const CardInputs& inputs,
                                 const CardSettings& settings);

/// The short form of a session id shown after "#", counted in characters (grapheme clusters).
std::string shortSessionId(std::string_view id);

/// The counted label lines of the subagent row.
std::vector<std::string> subrailLabel(int count, int live, int background, int stopped, const CardText& text);
/// "Explore — Read notes.md": the agent type (else "Subagent"), then the tool and its description.
std::string subagentTooltipText(const SubagentState& subagent);

} // namespace CardPresenter

} // namespace vidav
