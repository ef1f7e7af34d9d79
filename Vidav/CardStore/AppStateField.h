// The application state's observed fields: what an observer is told changed.
#pragma once

namespace vidav {

/// The observed fields; observers are told which one changed.
enum class AppStateField {
    sessions,
    activeSessionId,
    permissionQueue,
    questionQueue,
    engagedPromptId,
    dismissedQuestionPromptIds,
    jumpFailures,
    limitFilterActive,
    surface,
    glanceCompletionActive,
    autoCollapseTask,
    completionQueue,
    deferCollapseOnMouseLeave,
    exitingSessions,
    modelReadRetryAt,
    dismissedPermissionSessionIds,
    rotatingSessionId,
    codexSubagentRecordsRead,
    gitProbeCompletedCwd,
    sharesProcessState,
    witnessSessionCountSeen,
    status,
    primarySource,
    activeSessionCount,
    totalSessionCount,
    claudeDesktopRunning,
    idlePanelReason,
    hooksUnreachable,
    focusFinishingSessionIds,
    completionHasBeenEntered,
    cachedActiveIds,
    pillClockTick,
    panelPins,
    panelGroupOrder,
    panelCardOrder,
    panelCardHomes,
    sessionPaneNames,
    sessionWorkspaceLabels,
    sessionHerdrAccounts,
    herdrRoster,
    herdrWitnessUsable,
    codexTentativeRestores,
    panelPopoversOpen,
    // The panel's observation driver watches these two beside the cards and the surface; the state tells
    // them once it holds the archive's undo offer and the account meters.
    archiveUndoCandidate,
    accountMeters,
    previewQuestionPayload,
    limitBoxDismissedStalls,
    /// The Codex command-line question controller's published state (interactivity, delivery, connection).
    codexCLIQuestions,
    claudeOrphanChildTasks,
    /// The resolution centre's cooling rows or its plate hold changed.
    resolution,
};

} // namespace vidav
