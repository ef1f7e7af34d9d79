// The record of one agent session: everything its card shows and everything the status rules decide from.
#pragma once

#include "ZovirOrez/AccountUsage/SessionAccountObservation.h"
#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/ChatMessage.h"
#include "ZovirOrez/Session/SessionGitFacts.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Session/SubagentState.h"
#include "ZovirOrez/Session/TailErrorRecord.h"
#include "ZovirOrez/Session/ToolHistoryEntry.h"
#include "ZovirOrez/Session/WitnessSample.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Where a title read from an agent's own store came from. Stored as the case name.
enum class SessionTitleSource { codexThreadName, codexAppServerThreadName, claudeCustomTitle, claudeAiTitle };

constexpr std::array<EnumName<SessionTitleSource>, 4> enumNames(SessionTitleSource) {
    return {{{SessionTitleSource::codexThreadName, "codexThreadName"},
             {SessionTitleSource::codexAppServerThreadName, "codexAppServerThreadName"},
             {SessionTitleSource::claudeCustomTitle, "claudeCustomTitle"},
             {SessionTitleSource::claudeAiTitle, "claudeAiTitle"}}};
}

/// One card's record. The application keeps one per card in a map keyed by session id and changes records
/// only on the main thread; the record has no identity of its own. Every record starts from the one
/// constructor, so every field below begins at the default written beside it.
struct SessionSnapshot {
    /// How many recent conversation lines a card keeps.
    static constexpr int recentMessageWindow = 10;
    /// The first window of a transcript's tail read when recent lines are rebuilt, and the largest one.
    static constexpr std::uint64_t recentTailWindowBytes = 262'144;
    static constexpr std::uint64_t recentTailWindowCap = 2'097'152;

    // Status, owned by the status engine and driver.
    AgentActivity status = AgentActivity::idle;
    std::vector<OpenPrompt> openPrompts; ///< in opening order; no two share an id
    std::optional<FailureInfo> failure;  ///< why the session last failed
    bool failureAcknowledged = false;    ///< the user has seen that failure
    bool flareSuppressed = false;        ///< the last move to finishedFlare was made without its flare
    std::vector<std::string> recordedSubagentDeaths; ///< reason texts, one per recorded death
    bool isTombstone = false;                        ///< kept after removal as a tombstone
    bool turnEndSeen = false;
    bool turnEndStamped = false;
    bool unobservedRestPending = false; ///< the rest of a turn whose end was not observed is pending
    std::optional<std::string> claudeTurnPromptId;
    std::optional<TimePoint> claudeTurnStartedAt;
    std::set<std::string> pendingInterruptAskIds; ///< asks open when an interrupt arrived
    int elicitationsOutstanding = 0;
    bool elicitationHooksSeen = false;
    std::vector<BackgroundTask> backgroundTasks;
    std::set<std::string> monitorTaskIds;
    /// Ids of background tasks known to have ended, so a launch report that arrives late does not bring
    /// them back.
    std::set<std::string> endedBackgroundTaskIds;
    StatusSideState sideState = StatusSideState::none;
    std::optional<TailErrorRecord> lastTailError;
    std::optional<LimitStall> limitStall;
    std::optional<ServerWait> serverWait;
    TimePoint enteredBucketAt{}; ///< stamped at birth; changes exactly when the status changes bucket
    std::optional<WitnessSample::PaneStatus> witnessStatus; ///< the multiplexer pane state last reported
    std::optional<TimePoint> witnessSince;
    bool witnessIsStandIn = false;
    bool witnessBlockedHysteresis = false;
    bool needsYouDismissLatch = false; ///< the user dismissed the needs-you state
    bool parked = false;
    bool archived = false;
    std::optional<TimePoint> archivedAt;
    std::optional<SessionRestPhase> manualRestPhase;
    bool witnessOnlyRunning = false; ///< running on the witness's word alone
    bool childTaskRunning = false;
    std::set<std::string> childTaskEpisodeChildren;
    bool childTaskWorkingObserved = false;
    std::set<std::string> dismissedChildTaskWaits;
    std::optional<TimePoint> postStopSuppressionUntil; ///< witness promotion held back until then

    // Activity line, model and the desktop chat app's agent mode.
    std::optional<std::string> currentTool;
    std::optional<std::string> toolDescription;
    TimePoint lastActivity{}; ///< stamped at birth
    std::optional<std::string> cwd;
    std::optional<std::string> model;
    bool virareAuditDriven = false;
    std::optional<std::string> virarePendingToolName;
    std::optional<std::string> virareQuestionHeader;
    std::optional<std::string> virareTitle;
    std::vector<std::string> virareFolderPaths;
    std::optional<std::string> claudechatTitle;
    bool claudechatEndsWithQuestion = false;
    std::optional<TimePoint> claudechatLastActivityAt;
    std::optional<std::string> permissionMode;

    // Tools, subagents and conversation.
    std::vector<ToolHistoryEntry> toolHistory; ///< oldest first, capped by recordTool
    std::int64_t totalToolCallCount = 0;       ///< keeps counting while the history is trimmed
    std::map<std::string, SubagentState> subagents;
    std::set<std::string> closedSubagentIds;
    std::map<std::string, ReapedSubagentDeath> reapedSubagentDeaths;
    TimePoint startTime{}; ///< given at birth, else stamped
    std::optional<std::string> lastUserPrompt;
    std::optional<std::string> lastAssistantMessage;
    std::optional<std::string> transcriptPath;
    std::optional<std::string> cursorPendingQuestion;
    std::optional<std::string> codexQuestionHeader;
    bool codexWaitRaisedFromAppRollout = false;
    std::vector<ChatMessage> recentMessages; ///< oldest first

    // Terminal and multiplexer identity.
    std::optional<std::string> termApp;
    std::optional<std::string> itermSessionId;
    std::optional<std::string> ttyPath;
    std::optional<std::string> kittyWindowId;
    std::optional<std::string> tmuxPane;
    std::optional<std::string> tmuxClientTty;
    std::optional<std::string> tmuxEnv; ///< the value of "TMUX"
    std::optional<std::string> termBundleId;
    bool codexAppBundleIsProcessGuess = false; ///< termBundleId was inferred from the owning process
    bool codexTerminalHook = false;
    std::optional<bool> codexDaemonHosted; ///< absent until learned
    std::optional<std::string> codexParentThreadId;
    std::optional<std::string> cmuxSurfaceId;
    std::optional<std::string> cmuxWorkspaceId;
    std::optional<std::string> zellijPaneId;
    std::optional<std::string> zellijSessionName;
    std::optional<std::string> weztermPaneId;
    std::optional<std::string> supersetWorkspaceId;
    std::optional<std::string> supersetPaneId;
    std::map<std::string, std::string> capturedEnvironment;  ///< what the bridge captured
    std::map<std::string, std::string> inheritedEnvironment; ///< read from the process ancestry
    bool inheritedEnvironmentIsProcessGuess = false;

    // Account, process and origin.
    std::optional<std::string> claudeStore; ///< the Claude configuration folder the session runs under
    std::optional<SessionAccountObservation> accountFirst;
    std::optional<SessionAccountObservation> accountLatest;
    bool accountSignedOut = false;
    std::optional<std::string> entrypoint;
    std::optional<TimePoint> lastRealInteractionAt; ///< the last interaction by a person
    std::optional<TimePoint> reappearedAt;
    bool turnStartedByHuman = true;
    std::optional<std::int32_t> cliPid;
    std::optional<TimePoint> cliStartTime;
    std::string source = "claude";
    bool interrupted = false;
    bool taskRoundEnded = false;

    // Titles and Claude's agent list.
    std::optional<std::string> sessionTitle;
    std::optional<SessionTitleSource> sessionTitleSource;
    std::optional<std::string> claudeAgentListName;
    bool claudeAgentListOnly = false; ///< known only from Claude's agent list
    std::optional<ClaudeAgentList::Identity> claudeAgentListIdentity;
    ClaudeAgentList::Activity claudeAgentListActivity = ClaudeAgentList::Activity::unknown;
    std::optional<TimePoint> claudeAgentListCheckedAt;
    bool claudeAgentListBackground = false;
    std::optional<ClaudeAgentList::TerminalWitness> claudeAgentListTerminal;
    std::optional<ClaudeAgentList::DesktopHost> claudeAgentListDesktopHost;
    std::optional<std::string> herdrTabLabel;
    std::optional<std::string> herdrTerminalTitle;
    std::optional<std::string> terminalTabTitle;
    std::optional<std::string> userDisplayName;
    std::optional<std::string> providerSessionId; ///< the agent's own id where the map key differs
    std::optional<std::string> remoteHostId;
    std::optional<std::string> remoteHostName;
    std::optional<bool> isYoloMode; ///< absent until learned
    std::optional<std::string> gitBranch;
    bool gitIsWorktree = false;
    std::optional<SessionGitFacts> gitFacts;
    bool manuallyDone = false;
    bool sealVetoed = false;
    bool exitSealed = false;

    /// Mints a record at its defaults. The clock is read once per stamped field, in this order: `startTime`
    /// (only when no start time is given), `enteredBucketAt`, `lastActivity`.
    SessionSnapshot(std::optional<TimePoint> startTime, const VidavClock& clock);

    // Memberwise, but compiled once in SessionSnapshot.cpp: with some sixty members, every file that copies
    // or compares a record would otherwise compile its own copy of each.
    SessionSnapshot(const SessionSnapshot&);
    SessionSnapshot(SessionSnapshot&&) noexcept;
    SessionSnapshot& operator=(const SessionSnapshot&);
    SessionSnapshot& operator=(SessionSnapshot&&) noexcept;
    ~SessionSnapshot();

    bool operator==(const SessionSnapshot&) const;

    /// Three successive clock reads become `startTime`, `enteredBucketAt` and `lastActivity`.
    void stampBirth(const VidavClock& clock);

    /// Counts the call and appends it to the tool history with one clock read. When the history already held
    /// `maxHistory` entries or more, the oldest one goes: exactly one per call, so a history longer than a
    /// lowered cap keeps its length rather than shrinking at once.
    void recordTool(std::string tool, std::optional<std::string> description, bool success,
                    std::optional<std::string> agentType, int maxHistory, const VidavClock& clock);

    /// Appends a conversation line, then drops the oldest lines until at most `maxCount` remain.
    void addRecentMessage(ChatMessage message, int maxCount);
    /// Inserts a line at `index` (0 before the oldest, the count to append), then trims like
    /// addRecentMessage, which may drop the line just inserted. An index outside the list is clamped to it,
    /// a negative cap counts as 0.
    void insertRecentMessage(ChatMessage message, int index, int maxCount);

    /// Fills each terminal field that is still absent from its environment variable, when that is non-empty.
    /// "ITERM_SESSION_ID" keeps only the text after its first ":"; "SUPERSET_TERMINAL_ID" stands in for
    /// "SUPERSET_PANE_ID" only while that variable is missing altogether.
    void fillTerminalFields(const std::map<std::string, std::string>& environment);
    /// Drops everything that ties the card to a terminal: the captured environment and every terminal and
    /// multiplexer field.
    void forgetTerminalIdentity();

    // Derived flags.

    /// The session runs on a remote host: `remoteHostId` is present and not blank.
    bool isRemote() const;
    /// The session runs inside its own agent's desktop application: the hosting bundle maps to `source`.
    bool isNativeAppMode() const;
    /// Some background task that is not a monitor is still running.
    bool holdsBackgroundWork() const;
    /// Subagents working, working in the background or waiting for the user.
    int activeSubagentCount() const;
    /// A card known only from Claude's agent list, waiting or of unknown state, shows no state word.
    bool claudeAgentListSuppressesStateWord() const;
    /// Whether the card stays when it has dropped out of Claude's agent list.
    bool retainsMissingClaudeAgentListSession() const;

    // Status helpers.

    /// Sets the status; stamps `enteredBucketAt` when the bucket changes; any status but needsInput empties
    /// the open prompts.
    void setStatus(AgentActivity activity, TimePoint at);
    /// Appends the prompt unless one with its id is open already (the first one opened keeps its kind, origin
    /// and time), and sets the status to needsInput.
    void openPrompt(OpenPrompt prompt, TimePoint at);
    /// A failure is held that the user has not seen yet.
    bool holdsUnseenFailure() const { return failure.has_value() && !failureAcknowledged; }
    /// permission when any open prompt is one, else question; absent without open prompts.
    std::optional<PromptKind> displayedPromptKind() const;
    bool isAtRest() const { return status == AgentActivity::finishedFlare || status == AgentActivity::idle; }
    bool isWaitingOnPermission() const;
    bool isWaitingOnQuestion() const;
    /// Recorded subagent deaths that no usage-limit stall or server wait explains.
    int stoppedSubagentCount() const;

    // Ids of prompts that no hook connection holds: plain concatenations, no escaping or trimming.

    /// "legacy:permission:<session>" or "legacy:question:<session>".
    static std::string legacyPromptId(PromptKind kind, std::string_view sessionId);
    static std::string notificationPromptId(std::string_view sessionId);
    static std::string elicitationPromptId(std::string_view sessionId);
    static std::string witnessPromptId(std::string_view sessionId);
    static std::string childTaskPromptId(std::string_view childSessionId);

    /// The canonical agent source for a name in any spelling (see AgentSources).
    static std::optional<std::string> normalizedSupportedSource(std::optional<std::string_view> name) {
        return AgentSources::normalizedSupportedSource(name);
    }

    // Card titles.

    /// The rung of the title ladder that supplied a card's title. The ladder tries them in its own order.
    enum class SessionTitleRung {
        virare,
        claudechat,
        userRename,
        agentName,
        tabLabel,
        sessionTitle,
        terminalTitle,
        junkAgentName,
        cwdLeaf
    };
    struct ResolvedTitle {
        std::string title;
        SessionTitleRung rung;

        bool operator==(const ResolvedTitle&) const = default;
    };

    /// Agent kinds the herdr multiplexer names panes after; a pane called only that (with a number) is junk.
    static constexpr std::array<std::string_view, 21> herdrLaunchKinds{
        "pi",    "claude", "codex",      "gemini",   "cursor",  "devin",    "agy",
        "cline", "omp",    "mastracode", "opencode", "copilot", "kimi",     "kiro",
        "droid", "amp",    "grok",       "hermes",   "kilo",    "qodercli", "maki"};
    /// Status glyphs agents put in front of their terminal titles.
    static constexpr std::array<std::string_view, 10> terminalStatusGlyphs{
        "\u2733", "\u25D0", "\u25D1", "\u25D2", "\u25D3", "\u2802", "\u2736", "\u25CF", "\u25CB", "*"};
    /// Terminal titles that name only the program, never a task.
    static constexpr std::array<std::string_view, 7> genericTerminalBanners{
        "claude code", "claude", "codex", "gemini", "opencode", "cursor", "terminal"};

    /// The card's headline and the rung it came from: the user's name, the desktop apps' own titles, the pane
    /// name, tab label, census name, session title, terminal titles, a junk pane name, then the folder.
    ResolvedTitle resolvedCardTitle(std::optional<std::string_view> herdrPaneName) const;
    std::string cardTitle(std::optional<std::string_view> herdrPaneName) const;
    std::optional<std::string> sessionLabel() const;
    /// `providerSessionId` trimmed when non-blank, else `sessionId`.
    std::string displaySessionId(std::string_view sessionId) const;
    /// The project folder label of `cwd`, else "Session".
    std::string displayName() const;
    std::optional<std::string> remoteDisplayName() const;

    static std::optional<std::string> usableHerdrPaneName(std::optional<std::string_view> name);
    /// Whether `name` is only an agent kind, optionally followed by number characters. Callers trim.
    static bool isJunkAgentName(std::string_view name);
    /// The label trimmed; absent when blank or made only of number characters.
    static std::optional<std::string> usableTabLabel(std::optional<std::string_view> label);
    /// The title trimmed and stripped of leading status glyphs; absent when nothing is left or it is a
    /// generic banner.
    static std::optional<std::string> usableTerminalTitle(std::optional<std::string_view> title);

    // Source, model and terminal labels.

    /// The agent's display name: the built-in label, else the user-defined agent's name, else the source
    /// capitalised.
    std::string sourceLabel() const;
    /// The model's family word, else its last dash-separated piece when short, else its first 8 characters.
    std::optional<std::string> shortModelName() const;
    /// A placeholder such as "<synthetic>": after trimming spaces and tabs, begins with "<" and ends with
    /// ">".
    static bool isPlaceholderModel(std::string_view model);
    /// A Virare card that only shows the app's presence (no audit drives it): its chip says so, its clock
    /// runs from the app's start and it rests at once.
    bool showsVirarePresenceChip() const;
    /// Whether the session runs in an IDE's integrated terminal (not its own agent's desktop application).
    bool isIDETerminal() const;
    /// The hosting terminal or application: the remote host, the bundle, Superset, then `termApp`.
    std::optional<std::string> terminalName() const;
    /// The last two pieces of `cwd` (with the remote host's name), else the host name or the model.
    std::optional<std::string> subtitle() const;
};

/// The application's cards by session id.
using SessionMap = std::map<std::string, SessionSnapshot>;

} // namespace vidav
