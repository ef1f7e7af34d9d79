#include "Vidav/AppState/AppState.h"

#include "Vidav/AccountUsage/AccountTagChannel.h"
#include "Vidav/AppState/AppStatePanel.h"
#include "Vidav/AppState/AppStateQuestions.h"
#include "Vidav/Card/ArchiveChannel.h"
#include "Vidav/Card/CardNameChannel.h"
#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"
#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Codex/CodexExecChildChannel.h"
#include "Vidav/Codex/CodexRestoreProofChannel.h"
#include "Vidav/Discovery/CodexSessionFinder.h"
#include "Vidav/Installer/AgentSwitchChannel.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Jump/TerminalRouteChoice.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"
#include "Vidav/Transcripts/TranscriptChannel.h"
#include "Vidav/Visibility/ReturningChannel.h"
#include "ZovirOrez/Support/SaveQueue.h"

#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Session/SessionSummary.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/SessionList/FocusLens.h"
#include "ZovirOrez/SessionList/LimitSpotlight.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Transcripts/ConversationTailDelta.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <utility>

namespace vidav {

// The installer's header names its own HookEvent, which clashes with the core's; only its switch is needed.
namespace ConfigInstaller {
bool isEnabled(std::string_view source, const SettingsBackend& defaults,
               const std::function<bool(std::string_view)>& detected);
} // namespace ConfigInstaller

namespace {

/// A plug-in payload finds its card only when the card spoke this recently.
constexpr Duration findSessionRecency = std::chrono::seconds(300);

/// The tracker's view of the state, forwarded as it is.
class AppStateProcessTrackingHost final : public ProcessTrackingHost {
public:
    explicit AppStateProcessTrackingHost(AppState& state) : state_(state) {}
    const SessionMap& cards() const override { return state_.cards(); }
    CardStore& cardStore() override { return state_.cardStore(); }
    void updateSessions(const std::function<void(SessionMap&)>& change) override {
        state_.updateSessions(change);
    }
    const std::map<std::string, ProcessIdentity>& exitingSessions() const override {
        return state_.exitingSessions();
    }
    void setExitingSession(const std::string& sessionId, ProcessIdentity process) override {
        state_.setExitingSession(sessionId, std::move(process));
    }
    void clearExitingSession(const std::string& sessionId) override { state_.clearExitingSession(sessionId); }
    void resetForProcessExit(const std::string& sessionId) override { state_.resetForProcessExit(sessionId); }
    void removeSession(const std::string& sessionId, StatusRemovalReason reason) override {
        state_.removeSession(sessionId, reason);
    }
    const std::map<std::string, TimePoint>& modelReadRetryAt() const override {
        return state_.modelReadRetryAt();
    }
    void setModelReadRetryAt(const std::string& sessionId, TimePoint at) override {
        state_.setModelReadRetryAt(sessionId, at);
    }
    void clearModelReadRetryAt(const std::string& sessionId) override {
        state_.clearModelReadRetryAt(sessionId);
    }

private:
    AppState& state_;
};

/// A hook event from the local Codex shows that Codex runs, and so trusts, our hooks.
void noteLocalCodexTrustTraffic(const AppStateServices& services, const HookEvent& event) {
    if (!services.codexAppServer || !services.codexAppServer->trust ||
        !CodexAppThreadChannel::isLocalHookTraffic(event.rawJSON))
        return;
    services.codexAppServer->trust->noteHookTraffic(event.eventName);
}

/// Discovery's view of the state.
class AppStateDiscoveryHost final : public SessionDiscoveryHost {
public:
    AppStateDiscoveryHost(AppState& state, SettingsBackend& settings, UsageRefresh& usage)
        : state_(state), settings_(settings), usage_(usage) {}
    const SessionMap& cards() const override { return state_.cards(); }
    bool agentEnabled(std::string_view source) const override {
        return ConfigInstaller::isEnabled(source, settings_, nullptr);
    }
    void integrateDiscovered(std::vector<DiscoveredSession> batch) override {
        state_.discoveryChannel().integrate(std::move(batch));
    }
    void removeSessionEnded(const std::string& sessionId) override {
        state_.removeSession(sessionId, StatusRemovalReason::sessionEnded);
    }
    int integrateVirareAuditSessions(bool vmOpen) override {
        return state_.services().desktopChat->integrateVirareAuditSessions(vmOpen);
    }
    void refreshLimitsIfDue(bool force) override { usage_.refreshLimitsIfDue(force); }
    void cleanupIdleSessions() override { state_.cleanupIdleSessions(); }
    std::set<std::string> codexCatalogueThreadIds() const override {
        return state_.codexAppThreads().catalogueThreadIds();
    }
    std::function<std::map<std::string, TimePoint>(const std::set<std::string>&)>
    codexArchivedThreadsQuery() const override {
        return &CodexAppThreadChannel::catalogueArchivedThreads;
    }
    void withdrawCodexCardsArchivedInCatalogue(const std::map<std::string, TimePoint>& archived) override {
        state_.codexAppThreads().withdrawCardsArchivedInCatalogue(archived);
    }
    void integrateClaudechatPresence() override { state_.claudechatReadCycle().presenceTick(); }

private:
    AppState& state_;
    SettingsBackend& settings_;
    UsageRefresh& usage_;
};

} // namespace

class AppState::Cards final : public CardStore {
public:
    explicit Cards(AppState& state) : state_(state) {}

protected:
    const SessionMap& storedCards() const override { return state_.sessions_; }
    CardChanges takeChanges(CardChangeTracker::Reader reader) const override {
        return state_.cardChanges_.take(reader, state_.sessions_);
    }
    void changeCards(const std::set<std::string>& keys,
                     const std::function<void(SessionMap&)>& change) override {
        change(state_.sessions_);
        for (const std::string& key : keys)
            state_.cardChanges_.card(key);
        state_.post(AppStateField::sessions);
    }
    void removeCard(const std::string& key, StatusRemovalReason reason) override {
        const CardChangeTracker::EventScope scope(state_.cardChanges_, key);
        state_.removeSession(key, reason);
    }
    void tellField(AppStateField field) override { state_.notify(field); }
    void feedStatus(const StatusInput& input, const std::string& key) override {
        const CardChangeTracker::EventScope scope(state_.cardChanges_, key);
        state_.promptInput(input, key);
    }
    void resolveOrphans(const std::string& key, const std::string& reason) override {
        state_.resolveOrphanPermissions(key, reason);
    }

private:
    AppState& state_;
};

CardStore& AppState::cardStore() {
    return *cards_;
}

PanelState& AppState::panel() {
    return *panel_;
}

AppState::AppState(VidavClock clock, MainQueue& mainQueue, SettingsBackend& settings,
                   AppStateServices services)
    : AppStateDriverHost(*this), clock_(std::move(clock)), mainQueue_(mainQueue), settings_(settings),
      services_(std::move(services)), statusEngine_(clock_, StatusConstants::standard) {
    cards_ = std::make_unique<Cards>(*this);
    tickCandidateKind_ = cards_->defineKind(
        [this](const std::string&, const SessionSnapshot& card) { return statusEngine_.tickMayAct(card); });
    panel_ = std::make_unique<AppStatePanel>(*this);
    bookkeeping_ = std::make_unique<PanelBookkeeping>(*this);
    const ChannelBasics basics{clock_, &mainQueue_, &settings_, alive_, this};
    gitFacts_ = std::make_unique<GitFactsChannel>(*cards_, GitFactsChannel::Links{basics});
    TerminalTabTitleChannel::Links tabTitles{basics};
    tabTitles.probe = services_.terminalTabTitles;
    terminalTabTitles_ = std::make_unique<TerminalTabTitleChannel>(*cards_, std::move(tabTitles));
    ProviderTitleChannel::Links providerTitles{basics};
    providerTitles_ = std::make_unique<ProviderTitleChannel>(*cards_, std::move(providerTitles));
    ClaudeHeadlessChannel::Links headless{basics};
    headless.switches = this;
    claudeHeadless_ = std::make_unique<ClaudeHeadlessChannel>(*cards_, std::move(headless));
    CodexExecChildChannel::Links exec;
    exec.chores = this;
    exec.hookProcessId = &ClaudeChildChannel::hookProcessId;
    exec.rolloutIsInternal = [this](const std::string& rolloutPath) {
        return codexRolloutIsInternal(rolloutPath);
    };
    exec.rewriteOntoParent = &ClaudeChildChannel::foldedChildEvent;
    codexExecChildren_ = std::make_unique<CodexExecChildChannel>(*cards_, std::move(exec));
    ClaudeCensusArea::Links claude{basics};
    claude.asks = this;
    claude.eventDoor = [this](const HookEvent& event) { eventDoor(event); };
    claude.now = [this] { return clock_(); };
    claude.execChildren = codexExecChildren_.get();
    claude.engine = &statusEngine_;
    claude.switches = this;
    claude.surface = this;
    claude.headlessRuns = claudeHeadless_.get();
    claude.hookProcesses = claudeHeadless_.get();
    claude.integrated = [this] { censusIntegrated(); };
    claude_ = std::make_unique<ClaudeCensusArea>(*cards_, std::move(claude));
    codexExecChildren_->bind(claude_->children());
    HerdrChannel::Links herdr{basics};
    herdr.subscribers = services_.herdrSubscribers;
    herdr.clients = services_.herdrClients;
    herdr.socketPath = services_.herdrSocketPath;
    herdr.carriers = &claude_->carriers();
    herdr.desktopHosted = &TerminalActivator::isClaudeDesktopHostedCard;
    herdr.reconcileStoredNames = &CardNameChannel::reconcileStoredNames;
    herdr.refreshJoins = [this] { refreshWitnessJoins(); };
    herdr.tabTitles = terminalTabTitles_.get();
    herdr.mayHaveTerminalTabTitle = &TerminalTabTitleChannel::isCandidate;
    herdr_ = std::make_unique<HerdrChannel>(*cards_, std::move(herdr));
    claude_->bind(*herdr_);
    terminalTabTitles_->bind(*herdr_);
    ReturningChannel::Links returning{basics};
    returning.visibility = services_.visibility;
    returning_ = std::make_unique<ReturningChannel>(*cards_, std::move(returning));
    CompletionChannel::Links completions{basics};
    completions.surface = this;
    completions.desktopHosted = [](const SessionSnapshot& card) {
        return AppCardKeys::desktopHostBundleId(card).has_value();
    };
    completions.tabVisible = [terminals = services_.terminals](const SessionSnapshot& card) {
        return terminals->isSessionTabVisible(card);
    };
    completions_ = std::make_unique<CompletionChannel>(*cards_, std::move(completions));
    AppCardChannel::Links appCards;
    appCards.chores = this;
    appCards.completions = completions_.get();
    appCards.surface = this;
    appCards_ = std::make_unique<AppCardChannel>(*cards_, std::move(appCards));
    TranscriptChannel::Links transcripts{basics};
    transcripts.feed = services_.transcripts.get();
    transcripts.engine = &statusEngine_;
    transcripts.cliQuestions = services_.codex.get();
    transcripts.sounds = services_.sounds.get();
    transcripts.appCards = appCards_.get();
    transcripts_ = std::make_unique<TranscriptChannel>(*cards_, std::move(transcripts));
    SubagentRows::Links rows{basics};
    rows.engine = &statusEngine_;
    rows.handovers = this;
    rows.titles = providerTitles_.get();
    rows.transcripts = transcripts_.get();
    rows.processes = services_.processes.get();
    CodexSubsessionChannel::Links codexSubsessions;
    codexSubsessions.rows = rows;
    codexSubsessions.asks = this;
    codexSubsessions.appAsks = transcripts_.get();
    codexSubsessions.headless = claudeHeadless_.get();
    codexSubsessions_ = std::make_unique<CodexSubsessionChannel>(*cards_, std::move(codexSubsessions));
    CursorSubsessionChannel::Links cursorSubsessions;
    cursorSubsessions.rows = std::move(rows);
    cursorSubsessions.asks = this;
    cursorSubsessions.otherRows = codexSubsessions_.get();
    cursorSubsessions_ = std::make_unique<CursorSubsessionChannel>(*cards_, std::move(cursorSubsessions));
    questions_ = std::make_unique<Questions>(*this);
    CodexAppThreadChannel::Links appThreads{basics};
    appThreads.engine = &statusEngine_;
    appThreads.codex = services_.codex.get();
    appThreads.transcripts = transcripts_.get();
    appThreads.appAsks = transcripts_.get();
    appThreads.appCards = appCards_.get();
    appThreads.questions = questions_.get();
    appThreads.surface = this;
    appThreads.sounds = services_.sounds.get();
    codexAppThreads_ = std::make_unique<CodexAppThreadChannel>(*cards_, std::move(appThreads));
    CodexAppServerChannel::Links appServer{basics};
    appServer.host = services_.codexAppServer;
    appServer.traffic = codexAppThreads_.get();
    codexAppServer_ = std::make_unique<CodexAppServerChannel>(*cards_, std::move(appServer));
    codexAppThreads_->bind(*codexAppServer_);
    transcripts_->bind(*codexAppThreads_);
    DiscoveryChannel::Links discovery{basics};
    discovery.processes = services_.processes;
    discovery.census = &claude_->carriers();
    discovery.archive = codexAppThreads_.get();
    discovery.claudeChildren = &claude_->children();
    discovery.execChildren = codexExecChildren_.get();
    discovery.subagents = codexSubsessions_.get();
    discovery.owners = this;
    discovery.transcripts = transcripts_.get();
    discovery.titles = providerTitles_.get();
    discovery.returning = returning_.get();
    discovery.startTurn = [this](const std::string& key) { applyTurnStart(key, true); };
    discovery.passes = {codexSubsessions_.get(), cursorSubsessions_.get()};
    discovery.focus = this;
    discovery.runningApplications = services_.runningApplications.get();
    discovery_ = std::make_unique<DiscoveryChannel>(*cards_, std::move(discovery));
    ArchiveChannel::Links archive;
    archive.clock = clock_;
    archive.archiveCard = [this](const std::string& sessionId) { return archiveCard(sessionId); };
    archive.unarchiveCard = [this](const std::string& sessionId) { return unarchiveCard(sessionId); };
    archive.removeArchivedCard = [this](const std::string& sessionId,
                                        const std::function<void(const std::string&)>& beforeRemoval) {
        removeArchivedCard(sessionId, beforeRemoval);
    };
    archive.compactBar = completions_.get();
    archive.appCards = appCards_.get();
    archive.chores = this;
    archive.herdr = herdr_.get();
    archive_ = std::make_unique<ArchiveChannel>(*cards_, std::move(archive));
    ClaudechatArea::Links chats{basics};
    chats.engine = &statusEngine_;
    chats.appCards = appCards_.get();
    chats.finds = discovery_.get();
    chats.executeEffect = [this](const SideEffect& effect, const std::string& sessionId) {
        executeEffect(effect, sessionId);
    };
    chats.virareAsk = services_.sounds.get();
    chats.switches = this;
    chats.desktopAppRunning = [this] { return claudeDesktopRunning_; };
    chats.hosts = services_.desktopChat.get();
    chats.dismissed = archive_.get();
    chats.store = services_.claudechatStore;
    chats.virareAudit = services_.virareAuditProbe;
    chats.window = services_.claudeWindow;
    claudechat_ = std::make_unique<ClaudechatArea>(*cards_, std::move(chats));
    resolution_ = std::make_unique<ResolutionCenter>(mainQueue_);
    AgentSwitchChannel::Links switches{basics};
    switches.dismissNeedsYou = [this](const std::string& sessionId) { dismissNeedsYou(sessionId); };
    switches.census = &claude_->census();
    switches.followers = services_.discovery.get();
    agentSwitches_ = std::make_unique<AgentSwitchChannel>(*cards_, std::move(switches));
    PanelFoldChannel::Links fold;
    fold.herdr = herdr_.get();
    fold.codexAppThread = &AppCardKeys::codexAppThreadId;
    fold.appCards = appCards_.get();
    fold.arrangement = this;
    fold.cooling = resolution_.get();
    panelFold_ = std::make_unique<PanelFoldChannel>(*cards_, std::move(fold));
    AccountTagChannel::Links accountTags{basics};
    accountTags.herdr = herdr_.get();
    accountTags_ = std::make_unique<AccountTagChannel>(*cards_, std::move(accountTags));
    CardNameChannel::Links names{basics};
    names.herdr = herdr_.get();
    names.herdrClients = services_.herdrClients;
    names.appCards = appCards_.get();
    names.codexAppThread = &AppCardKeys::codexAppThreadId;
    names.desktopHosted = &TerminalActivator::isClaudeDesktopHostedCard;
    cardNames_ = std::make_unique<CardNameChannel>(*cards_, std::move(names));
    herdr_->bind(*cardNames_);
    RestoreChannel::Links restore{basics};
    restore.engine = &statusEngine_;
    restore.scanEvidence = CodexRestoreProofChannel::scanProcesses;
    restore.scanDaemonThreads = CodexSessionFinder::liveDaemonThreadIds;
    restore.integrationEnabled = [this](const std::string& source) {
        return ConfigInstaller::isEnabled(source, settings_, nullptr);
    };
    restore.returning = returning_.get();
    restore.titles = providerTitles_.get();
    restore.git = gitFacts_.get();
    restore.accounts = accountTags_.get();
    restore.processes = services_.processes.get();
    restore.restoreDrafts = [this](const std::string& key, const PromptDraftStore::SavedDrafts& drafts) {
        promptDrafts_.restore(key, drafts);
    };
    restore.handOnFailure = [this](const std::string& from, const std::string& to) {
        transferUnseenFailure(from, to);
    };
    restore.marks = discovery_.get();
    restore.transcripts = transcripts_.get();
    restore.passes = {codexSubsessions_.get(), cursorSubsessions_.get()};
    restore.focus = this;
    restore_ = std::make_unique<RestoreChannel>(*cards_, std::move(restore));
    CodexRestoreProofChannel::Links proof;
    proof.evidence = restore_.get();
    proof.herdr = herdr_.get();
    proof.chores = this;
    codexRestoreProof_ = std::make_unique<CodexRestoreProofChannel>(*cards_, std::move(proof));
    restore_->bind(*codexRestoreProof_);
    CleanupSweepChannel::Links sweep{basics};
    sweep.processes = services_.processes;
    sweep.watched = [this](const std::string& sessionId) {
        return services_.processes->monitoredProcess(sessionId).has_value();
    };
    sweep.engine = &statusEngine_;
    sweep.liveBackgroundChild = &CleanupSweepChannel::systemLiveBackgroundChild;
    sweep.trials = codexRestoreProof_.get();
    sweep.herdr = herdr_.get();
    sweep.holdsProtectedAsks = [this](const std::string& sessionId) {
        return !protectedAskPromptIds(sessionId).empty();
    };
    sweep.codexDaemonTerminal = &CodexDaemonTerminal::systemThreadTerminal;
    sweep.cloudTasks = services_.desktopChat.get();
    sweep.runningApplications = services_.runningApplications.get();
    cleanupSweep_ = std::make_unique<CleanupSweepChannel>(*cards_, std::move(sweep));
    CodexCLIQuestionChannel::Links cliQuestions{basics};
    cliQuestions.codex = services_.codex.get();
    cliQuestions.questions = questions_.get();
    cliQuestions.surface = this;
    cliQuestions.sounds = services_.sounds.get();
    codexCLIQuestions_ = std::make_unique<CodexCLIQuestionChannel>(*cards_, std::move(cliQuestions));
    AttentionObservers::Links attention{basics};
    attention.surface = this;
    attention.sounds = services_.sounds.get();
    attention_ = std::make_unique<AttentionObservers>(*cards_, std::move(attention));
    claudechat_->chats().bind(*attention_);
    resolutionObserver_ = resolution_->addObserver([this] { notify(AppStateField::resolution); });
    processTrackingHost_ = std::make_unique<AppStateProcessTrackingHost>(*this);
    services_.processes->attach(*processTrackingHost_, mainQueue_, clock_);
    discoveryHost_ = std::make_unique<AppStateDiscoveryHost>(*this, settings_, *services_.usage);
    services_.discovery->attach(*discoveryHost_, mainQueue_);
    claude_->census().setProbe(
        std::make_shared<SystemClaudeAgentListProbe>(SystemClaudeAgentListProbe::application()));
    std::weak_ptr<bool> alive = alive_;
    services_.transcripts->deliverTo(mainQueue_, [this, alive](ConversationTailDelta record) {
        const auto token = alive.lock();
        if (token && *token)
            transcripts_->applyDelta(record);
    });
}

AppState::~AppState() {
    *alive_ = false;
    // The subscriber stops and the herdr requests end on their queues; what they hand back is dropped.
    herdr_->shutDown();
    terminalTabTitles_->shutDown();
    resolution_->removeObserver(resolutionObserver_);
    claude_->census().shutDown();
    services_.transcripts->deliverNowhere();
    codexAppServer_->stopFollowingSwitch();
    agentSwitches_.reset();
    codexAppServer_->shutDown();
    services_.processes->detach();
    services_.discovery->detach();
    if (saveTask_)
        saveTask_->cancel();
    if (focusFinishingTask_)
        focusFinishingTask_->cancel();
    completions_->stopTimers();
    for (const auto& [sessionId, task] : settleGraceTasks_)
        task.cancel();
}

// ---- Observation ----

std::optional<std::string> AppState::findCard(const std::string& providerSessionId) {
    return findSessionId(providerSessionId);
}

AppState::ObserverId AppState::addObserver(Observer observer) {
    const ObserverId id = nextObserverId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void AppState::removeObserver(ObserverId id) {
    observers_.erase(id);
}

AppState::ObserverId AppState::addChangeObserver(ChangeObserver observer) {
    const ObserverId id = nextObserverId_++;
    changeObservers_.emplace(id, std::move(observer));
    return id;
}

void AppState::removeChangeObserver(ObserverId id) {
    changeObservers_.erase(id);
}

void AppState::notify(AppStateField field) {
    if (field == AppStateField::sessions)
        cardChanges_.unnamed();
    post(field);
}

void AppState::post(AppStateField field) {
    pendingNotifications_.insert(field);
    if (deliveryPosted_)
        return;
    deliveryPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    mainQueue_.post([this, alive] {
        const auto token = alive.lock();
        if (token && *token)
            deliverNotifications();
    });
}

void AppState::deliverNotifications() {
    // The cards' own reaction runs first, while the delivery is still posted, so a withdrawn undo offer is
    // told in this same delivery.
    if (pendingNotifications_.contains(AppStateField::sessions))
        withdrawStaleArchiveUndo();
    deliveryPosted_ = false;
    PanelChangeSet changes;
    changes.fields = std::exchange(pendingNotifications_, {});
    if (changes.has(AppStateField::sessions))
        changes.cards = cardChanges_.take(CardChangeTracker::Reader::views, sessions_);
    // Copies: an observer may add or remove observers while it is told.
    const auto observers = observers_;
    for (const auto field : changes.fields) {
        for (const auto& [id, observer] : observers)
            observer(field);
    }
    const auto changeObservers = changeObservers_;
    for (const auto& [id, observer] : changeObservers)
        if (changeObservers_.contains(id))
            observer(changes);
}

// ---- Writes ----

void AppState::setSessions(SessionMap sessions) {
    sessions_ = std::move(sessions);
    cardChanges_.everything();
    notify(AppStateField::sessions);
}

void AppState::updateSessions(const std::function<void(SessionMap&)>& change) {
    change(sessions_);
    notify(AppStateField::sessions);
}

void AppState::setActiveSessionId(std::optional<std::string> id) {
    assign(AppStateField::activeSessionId, activeSessionId_, std::move(id));
}

void AppState::setSurface(ZidizeSurface surface, std::optional<NotchAnimation> animation) {
    surfaceAnimation_ = animation;
    ++surfaceWrites_;
    assign(AppStateField::surface, surface_, std::move(surface));
    // The reaction runs on every write, an equal one included.
    const bool collapsed = surface_.kind() == ZidizeSurface::Kind::collapsed;
    if (!collapsed)
        completions_->endGlance();
    if (!collapsed) {
        claude_->census().refreshIfDue();
        claudeHeadless_->refreshRows(clock_());
        services_.usage->refreshClaudeUsageIfStale();
        services_.usage->refreshLimitsIfDue(false);
    }
    services_.usage->updateLimitsTimer(!collapsed);
}

void AppState::setEngagedPromptId(std::optional<std::string> promptId) {
    assign(AppStateField::engagedPromptId, engagedPromptId_, std::move(promptId));
}

void AppState::setLimitFilterActive(bool active) {
    assign(AppStateField::limitFilterActive, limitFilterActive_, active);
}

void AppState::toggleLimitFilter() {
    setLimitFilterActive(!limitFilterActive_);
}

void AppState::dismissLimitNotice(const LimitNoticePlan& plan) {
    assign(AppStateField::limitBoxDismissedStalls, limitBoxDismissedStalls_, plan.stalls);
    setLimitFilterActive(false);
}

void AppState::setSharesProcessState(bool shares) {
    assign(AppStateField::sharesProcessState, sharesProcessState_, shares);
}

void AppState::setClaudeDesktopRunning(bool running) {
    assign(AppStateField::claudeDesktopRunning, claudeDesktopRunning_, running);
}

void AppState::setIdlePanelReason(IdlePanelReason reason) {
    assign(AppStateField::idlePanelReason, idlePanelReason_, reason);
}

void AppState::setHooksUnreachable(bool unreachable) {
    assign(AppStateField::hooksUnreachable, hooksUnreachable_, unreachable);
}

void AppState::setJumpFailure(const std::string& sessionId, JumpFailure failure) {
    jumpFailures_[sessionId] = std::move(failure);
    notify(AppStateField::jumpFailures);
}

void AppState::setExitingSession(const std::string& sessionId, ProcessIdentity process) {
    exitingSessions_[sessionId] = process;
    notify(AppStateField::exitingSessions);
}

void AppState::clearExitingSession(const std::string& sessionId) {
    if (exitingSessions_.erase(sessionId) > 0)
        notify(AppStateField::exitingSessions);
}

void AppState::setModelReadRetryAt(const std::string& sessionId, TimePoint at) {
    modelReadRetryAt_[sessionId] = at;
    notify(AppStateField::modelReadRetryAt);
}

void AppState::clearModelReadRetryAt(const std::string& sessionId) {
    if (modelReadRetryAt_.erase(sessionId) > 0)
        notify(AppStateField::modelReadRetryAt);
}

bool AppState::agentEnabled(std::string_view source) const {
    return ConfigInstaller::isEnabled(source, settings_, nullptr);
}

void AppState::withdrawStaleArchiveUndo() {
    archive_->withdrawStale();
}

void AppState::followAgentSwitches() {
    agentSwitches_->follow();
}

// ---- Helpers ----

void AppState::log(std::string_view category, std::string_view line) {
    if (services_.log) {
        services_.log(category, line);
        return;
    }
    Logger(category).notice(line);
}

void AppState::traceLog(std::string_view category, std::string_view line) {
    if (services_.log) {
        services_.log(category, line);
        return;
    }
    Logger(category).debug(line);
}

HiddenSessionInputs AppState::hiddenSessionInputs(std::set<std::string> pinnedIds) const {
    HiddenSessionInputs inputs;
    inputs.patternsCSV = settings_.string("hiddenSessionCwdPatterns").value_or("");
    inputs.pinnedIds = std::move(pinnedIds);
    inputs.hideHeadless = !settings_.boolean("showHeadlessRuns").value_or(false);
    inputs.returnWindowHours = settings_.integer("returnWindowHours").value_or(168);
    inputs.orphanChildIds = orphanChildTaskIds();
    // Cooling cards stay drawn whatever the filters say, until their row goes.
    for (const auto& [id, row] : resolution_->rows())
        inputs.resolutionIds.insert(id);
    return inputs;
}

std::set<std::string> AppState::hiddenSessionIds() const {
    HiddenSessionInputs inputs = hiddenSessionInputs(pinnedSessionIds());
    const CardChanges changed = cardChanges_.take(CardChangeTracker::Reader::hiddenCards, sessions_);
    inputs.changedCards = &changed;
    return services_.visibility->hiddenSessionIds(sessions_, inputs);
}

std::optional<std::string> AppState::firstDrawableSessionKey() const {
    // The cards are kept in id order, so the first one outside the set is the smallest drawable id.
    const std::set<std::string> hidden = hiddenSessionIds();
    for (const auto& [id, card] : sessions_)
        if (!hidden.contains(id))
            return id;
    return std::nullopt;
}

std::set<std::string> AppState::orphanChildTaskIds() const {
    const std::string mode = settings_.string("pluginSessionMode").value_or("merge");
    if (mode != "merge" && mode != "hide")
        return {};
    std::set<std::string> ids;
    for (const auto& [key, parent] : claude_->children().stores().orphanChildTasks)
        if (sessions_.contains(key))
            ids.insert(key);
    return ids;
}

bool AppState::isHidden(const std::string& sessionId) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return false;
    // The rule judges each card by itself: one card is asked alone rather than building the whole set on
    // every event.
    std::set<std::string> pinned;
    if (std::ranges::find(panelPins_.pinnedSessions, pinKey(sessionId, card->second)) !=
        panelPins_.pinnedSessions.end())
        pinned.insert(sessionId);
    const SessionMap one{{sessionId, card->second}};
    return services_.visibility->hiddenSessionIds(one, hiddenSessionInputs(std::move(pinned)))
        .contains(sessionId);
}

AppState::FrontmostTest AppState::defaultFrontmostTest() {
    auto terminals = services_.terminals;
    return
        [terminals](const SessionSnapshot& card) { return terminals->isTerminalFrontmostForSession(card); };
}

// ---- Hook entry points ----

void AppState::handleEvent(const HookEvent& event) {
    noteLocalCodexTrustTraffic(services_, event);
    // Writes in the doors that name no card change the event's own card (a re-addressed event opens its own
    // scope when it comes back through here).
    const std::string key = EventDoorRules::sessionId(event);
    const CardChangeTracker::EventScope scope(cardChanges_, key);
    const auto card = sessions_.find(key);
    // Kept for this event only: a re-addressed event comes back through here with its own card.
    const std::optional<CardBeforeEvent> outer = std::exchange(
        cardBeforeEvent_,
        card == sessions_.end()
            ? std::nullopt
            : std::optional(CardBeforeEvent{key, card->second.exitSealed, card->second.termApp}));
    if (StatusDriverRouting::isFoldedChild(event)) {
        claude_->children().foldedEventDoor(event);
    } else if (!claude_->children().agentViewSpareEvent(event)) {
        eventDoor(event);
    }
    cardBeforeEvent_ = outer;
    if (auto* controller = services_.codex->cliQuestionsController())
        controller->projectPendingQuestions();
}

void AppState::handlePermissionRequest(const HookEvent& event, const std::optional<std::string>& promptId,
                                       ReplyChannel continuation) {
    noteLocalCodexTrustTraffic(services_, event);
    permissionDoor(
        event, promptId,
        [continuation](std::string_view reply) { (void)continuation.resume(std::string(reply)); },
        [this, continuation](const HookEvent& admitted, const std::string& chosenPromptId) {
            return PermissionRequest(admitted, continuation, chosenPromptId,
                                     services_.codex->canPersistAlwaysAllowRule(admitted));
        });
}

void AppState::handleQuestion(const HookEvent& event, const std::optional<std::string>& promptId,
                              ReplyChannel continuation) {
    noteLocalCodexTrustTraffic(services_, event);
    questionDoor(
        event, promptId,
        [continuation](std::string_view reply) { (void)continuation.resume(std::string(reply)); },
        [continuation](const HookEvent& admitted, const std::string& chosenPromptId,
                       const QuestionPayload& payload) {
            return QuestionRequest(admitted, payload, QuestionResolution::hook(continuation), chosenPromptId,
                                   false);
        });
}

void AppState::handleAskUserQuestion(const HookEvent& event, const std::optional<std::string>& promptId,
                                     ReplyChannel continuation) {
    noteLocalCodexTrustTraffic(services_, event);
    askUserQuestionDoor(
        event, promptId,
        [continuation](std::string_view reply) { (void)continuation.resume(std::string(reply)); },
        [continuation](const HookEvent& admitted, const std::string& chosenPromptId,
                       const std::vector<AskUserQuestionItem>& items) {
            // The door never builds a request from an empty list.
            return QuestionRequest(admitted, items.front().payload, QuestionResolution::hook(continuation),
                                   chosenPromptId, true, AskUserQuestionState{items});
        });
}

std::string AppState::peerDisconnectSessionId(const HookEvent& event) {
    if (auto adopted = claude_->carriers().adoptedEvent(event); adopted && adopted->sessionId)
        return *adopted->sessionId;
    if (auto adopted = codexAdoptedEvent(event); adopted && adopted->sessionId)
        return *adopted->sessionId;
    return PanelPromptAnswers::requestSessionId(event);
}

void AppState::scheduleSave() {
    if (saveTask_)
        saveTask_->cancel();
    // Re-arming alone would put the write off for as long as changes keep coming; the ceiling bounds what a
    // crash during sustained activity can lose.
    const TimePoint now = clock_();
    if (!unsavedSince_)
        unsavedSince_ = now;
    const Duration delay =
        std::clamp<Duration>(*unsavedSince_ + saveCeiling - now, Duration::zero(), saveDelay);
    saveTask_ = mainQueue_.postAfter(delay, [this, alive = alive_] {
        if (!*alive)
            return;
        saveTask_.reset();
        unsavedSince_.reset();
        saveSessionsNow();
        writeVisibilityCensus();
    });
}

void AppState::saveSessionsNow() {
    const CardChanges changed = cardChanges_.take(CardChangeTracker::Reader::sessionsFile, sessions_);
    if (changed.all())
        savedRecords_.forgetAll();
    for (const std::string& key : changed.keys())
        savedRecords_.forget(key);
    std::string contents =
        savedRecords_.encode(sessions_, promptDrafts_.allDraftsBySession(), [this](std::string_view source) {
            return ConfigInstaller::isEnabled(source, settings_, nullptr);
        });
    if (!saves_) {
        SessionPersistence::write(contents);
        return;
    }
    // The flush takes milliseconds on a busy disk: the main thread only encodes.
    const std::filesystem::path folder = SessionPersistence::directory();
    saves_->submit(
        (folder / SessionPersistence::fileName).string(),
        [folder, contents = std::move(contents)] { SessionPersistence::writeTo(folder, contents); });
}

void AppState::setSaveQueue(SaveQueue* saves) {
    saves_ = saves;
    services_.visibility->saves = saves;
}

void AppState::writeVisibilityCensus() {
    const auto placements = visibilityPlacements();
    const CardChanges changed = cardChanges_.take(CardChangeTracker::Reader::visibilityCensus, sessions_);
    services_.visibility->writeVisibilityCensus(
        {sessions_, placements, VisibilityCensus::ViewFilters::read(settings_), clock_(), &changed});
}

void AppState::scheduleFocusFinishingEnd(TimePoint now) {
    // A finished card leaves the focus lens when its grace ends, even when no event comes to refresh.
    std::optional<TimePoint> firstEnd;
    for (const auto& id : focusFinishingSessionIds_) {
        const auto card = sessions_.find(id);
        if (card == sessions_.end())
            continue;
        const TimePoint end = card->second.enteredBucketAt + focusFinishingGrace;
        if (!firstEnd || end < *firstEnd)
            firstEnd = end;
    }
    if (firstEnd == focusFinishingEnd_ && (focusFinishingTask_ || !firstEnd))
        return;
    if (focusFinishingTask_) {
        focusFinishingTask_->cancel();
        focusFinishingTask_.reset();
    }
    focusFinishingEnd_ = firstEnd;
    if (!firstEnd)
        return;
    focusFinishingTask_ =
        mainQueue_.postAfter(std::max(*firstEnd - now, Duration::zero()), [this, alive = alive_] {
            if (!*alive)
                return;
            focusFinishingTask_.reset();
            focusFinishingEnd_.reset();
            refreshDerivedState(clock_());
        });
}

void AppState::setAccountMeters(std::vector<AccountMeter> meters) {
    assign(AppStateField::accountMeters, accountMeters_, std::move(meters));
}

void AppState::refreshDerivedState(TimePoint now) {
    if (derivedRefreshHolds_ > 0) {
        derivedRefreshDue_ = true;
        return;
    }
    claudeHeadless_->refreshRows(now);
    ++derivedStateRefreshCount_;
    const CardChanges changes = cardChanges_.take(CardChangeTracker::Reader::derivedState, sessions_);
    resolution_->observe(sessions_, changes);
    withdrawStaleArchiveUndo();
    // The summary and the flaring cards come from the tally, brought up to date with the cards changed since.
    tally_.update(sessions_, cardChanges_.take(CardChangeTracker::Reader::tally, sessions_),
                  hiddenSessionIds());
    assign(AppStateField::focusFinishingSessionIds, focusFinishingSessionIds_,
           focusFinishingIds(sessions_, now, &tally_.flaring()));
    scheduleFocusFinishingEnd(now);
    gitFacts_->forgetCompletionsOfGoneCards(changes);
    // Read in place: a copy of every card per refresh made each event cost as much as all the cards.
    const SessionSummary summary = tally_.summary(sessions_);
    assign(AppStateField::status, status_, summary.status);
    assign(AppStateField::primarySource, primarySource_, summary.primarySource);
    assign(AppStateField::activeSessionCount, activeSessionCount_, summary.activeSessionCount);
    assign(AppStateField::totalSessionCount, totalSessionCount_, summary.totalSessionCount);
    // The spotlight ends by itself once no session is stalled; while stalled cards are merely out of view
    // the flag stays and the list shows as if it were off.
    if (limitFilterActive_ && LimitSpotlight::stalledIds(sessions_).empty())
        setLimitFilterActive(false);
    const int cardCount = static_cast<int>(sessions_.size());
    if (cardCount != witnessSessionCountSeen_) {
        assign(AppStateField::witnessSessionCountSeen, witnessSessionCountSeen_, cardCount);
        if (const auto& subscriber = herdr_->witnessSubscriber())
            subscriber->requestRestatement();
    }
    if (sharesProcessState_) {
        services_.visibility->observeSettleTransitions(sessions_, changes, *attention_);
        services_.visibility->observeFailurePins(sessions_, changes, *attention_);
        services_.visibility->observeReminders(sessions_, clock_(), *attention_);
    }
    // A gone session's creature seat is forgotten; its project's seat stays for the project's other cards.
    // Only a refresh that lost a card (or saw every card change, as the first does) has seats to forget.
    if (changes.all() || std::ranges::any_of(changes.keys(), [this](const std::string& key) {
            return !sessions_.contains(key);
        }))
        services_.creatures->pruneGone([this](const std::string& key) { return sessions_.contains(key); });
    updatePillClock();
}

bool AppState::holdsHeldAsks(const std::string& sessionId) const {
    const auto belongs = [&](const auto& request) {
        return PanelPromptAnswers::requestSessionId(request.event()) == sessionId;
    };
    return std::any_of(permissionQueue_.begin(), permissionQueue_.end(), belongs) ||
           std::any_of(questionQueue_.begin(), questionQueue_.end(), belongs);
}

void AppState::censusIntegrated() {
    if (!activeSessionId_)
        setActiveSessionId(sessions_.empty() ? std::nullopt
                                             : std::optional<std::string>(sessions_.begin()->first));
    // The herdr names and labels follow the cards the list made or re-identified.
    const auto rowsBySession = herdr_->rosterRowsBySession();
    herdr_->rebuildSessionPaneNames(rowsBySession);
    herdr_->rebuildSessionWorkspaceLabels(rowsBySession);
    herdr_->rebuildSessionNameInputs(rowsBySession, settings_);
    refreshDerivedState(clock_());
}

bool AppState::holdsFoldedAsk(const std::string& asker) const {
    const auto asksAs = [&](const auto& request) {
        return StatusDriverRouting::foldedAsker(request.event()) == asker;
    };
    return std::ranges::any_of(permissionQueue_, asksAs) || std::ranges::any_of(questionQueue_, asksAs);
}

std::optional<std::string> AppState::findSessionId(const std::optional<std::string>& source,
                                                   std::int64_t ppid,
                                                   const std::optional<std::string>& excluding,
                                                   bool requireActive) {
    if (ppid < INT32_MIN || ppid > INT32_MAX)
        return std::nullopt;
    const auto wanted = SessionSnapshot::normalizedSupportedSource(
        source ? std::optional<std::string_view>(*source) : std::nullopt);
    const TimePoint cutoff = clock_() - findSessionRecency;
    std::vector<const std::pair<const std::string, SessionSnapshot>*> matches;
    for (const auto& entry : sessions_) {
        const SessionSnapshot& card = entry.second;
        if (SessionSnapshot::normalizedSupportedSource(card.source) != wanted)
            continue;
        if (card.cliPid != static_cast<std::int32_t>(ppid) || card.lastActivity < cutoff)
            continue;
        if ((excluding && entry.first == *excluding) || (requireActive && !isActive(card.status)))
            continue;
        matches.push_back(&entry);
    }
    std::stable_sort(matches.begin(), matches.end(), [](const auto* left, const auto* right) {
        const bool leftActive = isActive(left->second.status);
        const bool rightActive = isActive(right->second.status);
        if (leftActive != rightActive)
            return leftActive;
        return left->second.startTime < right->second.startTime;
    });
    return matches.empty() ? std::nullopt : std::optional<std::string>(matches.front()->first);
}

} // namespace vidav
