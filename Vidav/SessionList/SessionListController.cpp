#include "Vidav/SessionList/SessionListController.h"

#include "Vidav/Card/AppGroupHeader.h"
#include "Vidav/Card/ResolutionCenter.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/UsageBridgeOfferRow.h"
#include "Vidav/SessionList/FocusResidueLine.h"
#include "Vidav/SessionList/LimitNoticeBox.h"
#include "Vidav/SettingsUI/SettingsNavigation.h"

#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/SessionList/PanelCollapseStore.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"
#include "ZovirOrez/SessionList/SessionDoneSeal.h"
#include "ZovirOrez/Transcripts/TranscriptNoise.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vidav {

namespace {

/// The zone's per-card extras, counted over its ids (read by the budget only while there are at most three).
SessionListBudget::ZoneCards zoneCards(const PanelCardReads& reads, const PanelJumps& jumps,
                                       const ListSection& needsYou, const SettingsBackend& settings,
                                       const std::function<double(const std::string&)>& reveal) {
    SessionListBudget::ZoneCards cards;
    cards.ids = needsYou.ids.size();
    cards.showSubagentsBox = settings.boolean("showSubagentsBox").value_or(true);
    if (cards.ids > 3)
        return cards;
    for (const std::string& id : needsYou.ids) {
        if (jumps.jumpFailures().contains(id))
            ++cards.jumpFailures;
        const auto found = reads.cards().find(id);
        if (found == reads.cards().end() || found->second.source == "virare")
            continue;
        const SessionSnapshot& session = found->second;
        const bool talks = std::ranges::any_of(session.recentMessages, [](const ChatMessage& message) {
            return !TranscriptNoise::isMechanical(message.text);
        });
        if (talks && reveal)
            cards.conversationReveal += reveal(id);
        const bool waiting = session.status == AgentActivity::needsInput;
        const int stopped = session.stoppedSubagentCount();
        if (waiting ? stopped > 0
                    : stopped > 0 || !session.subagents.empty() || !session.backgroundTasks.empty())
            ++cards.withSubagentBox;
    }
    return cards;
}

ListRow noticeRow(const LimitNoticePlan& plan, bool filtering, const L10n& l10n) {
    ListRow notice;
    notice.key = "limitNotice";
    notice.kind = ListRowKind::notice;
    notice.count = plan.count;
    notice.text = LimitNoticeBox::title(plan, l10n);
    notice.sentence = plan.sentence;
    notice.accessibleName = LimitNoticeBox::spokenStatement(plan, l10n);
    notice.filtering = filtering;
    return notice;
}

} // namespace

std::optional<std::string> SessionListController::appGroupOf(const ListSection& section) {
    if (section.kind != SectionKind::trailing)
        return std::nullopt;
    if (section.label == PanelGrouping::codexAppHeader)
        return "codex";
    if (section.source == "virare" || section.source == "claudechat")
        return section.source;
    return std::nullopt;
}

const std::vector<std::string>& SessionListController::observedKeys() {
    static const std::vector<std::string> keys{
        "maxVisibleSessions",       "showUsageStats",   "usageBridgeEnabled",     "usageBridgeOfferDone",
        "panelHideWorking",         "panelHideIdle",    "panelHideDone",          "panelHidePending",
        "panelPriorityFocus",       "panelFocusLens",   "panelFocusShowsWorking", "panelFocusShowsPending",
        "panelFocusShowsPriority",  "panelChipPending", "panelChipIdle",          "panelChipDone",
        "panelChipParked",          "showSubagentsBox", "conversationWellHeight", "collapsedPanelGroups",
        "hiddenSessionCwdPatterns", "showHeadlessRuns", "returnWindowHours",      "cli_enabled_claude"};
    return keys;
}

SessionListController::SessionListController(PanelCardReads& reads, PanelCardActions& actions,
                                             PanelArrangement& arrangement, PanelJumps& jumps,
                                             MainQueue& queue, SettingsBackend& settings)
    : SessionListController(reads, actions, arrangement, jumps, queue, settings, Setup()) {}

SessionListController::SessionListController(PanelCardReads& reads, PanelCardActions& actions,
                                             PanelArrangement& arrangement, PanelJumps& jumps,
                                             MainQueue& queue, SettingsBackend& settings, Setup setup)
    : reads_(reads), actions_(actions), arrangement_(arrangement), jumps_(jumps), queue_(queue),
      settings_(settings), setup_(std::move(setup)) {
    if (setup_.followsState)
        observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
            if (!changes.empty())
                schedule();
        });
    // The store tells on the thread that wrote; the list runs on the main queue.
    for (const std::string& key : observedKeys())
        keyObservers_.push_back(settings_.observeKey(key, [this, alive = std::weak_ptr<bool>(alive_)] {
            queue_.post([this, alive] {
                if (const auto held = alive.lock(); held && *held)
                    schedule();
            });
        }));
}

SessionListController::~SessionListController() {
    *alive_ = false;
    for (const auto id : keyObservers_)
        settings_.removeKeyObserver(id);
    if (setup_.followsState)
        reads_.removeChangeObserver(observer_);
}

void SessionListController::appear(std::optional<std::string> onlySessionId) {
    const bool wasOnScreen = onScreen_;
    onScreen_ = true;
    const bool normalAppears = !onlySessionId && (!wasOnScreen || onlySessionId_);
    onlySessionId_ = std::move(onlySessionId);
    if (normalAppears)
        arrangement_.refreshGitFactsOnPanelExpand(reads_.now());
    run();
}

SessionListFrame SessionListController::disappear() {
    if (!onScreen_)
        return {};
    onScreen_ = false;
    chipRowGone();
    // What it drew goes with it: the next appearance draws afresh and tells.
    SessionListFrame drawn = std::exchange(frame_, {});
    actions_.setArchiveUndoCandidate(std::nullopt);
    return drawn;
}

SessionListFrame SessionListController::prepare() {
    if (onScreen_)
        return frame_;
    // As the whole list that the next appearance most likely is; that appearance runs afresh all the same.
    onlySessionId_.reset();
    preparing_ = true;
    run();
    preparing_ = false;
    return std::exchange(frame_, {});
}

void SessionListController::pulseNeedsYouZone() {
    if (setup_.reduceMotion && setup_.reduceMotion())
        return;
    const bool was = zonePulse_;
    zonePulse_ = true;
    queue_.postAfter(zonePulseLife, [this, alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (!held || !*held || !zonePulse_)
            return;
        zonePulse_ = false;
        if (changed_)
            changed_();
    });
    if (!was && changed_)
        changed_();
}

std::vector<Chip> SessionListController::chipsFor(const SessionListFrame& frame,
                                                  const ListFilterSettings& filters) {
    ChipRowInputs inputs;
    inputs.needsYouCount = frame.needsYouCount;
    inputs.counts = frame.counts;
    inputs.parkedCount = frame.parked.size();
    inputs.archivedCount = frame.archivedRowCount;
    inputs.filters = filters;
    inputs.hovered = hoveredChipLabels_;
    std::vector<Chip> chips = ChipRow::chips(inputs, l10n());
    std::erase_if(hoveredChipLabels_, [&chips](const std::string& key) {
        return std::ranges::find(chips, key, &Chip::hoverKey) == chips.end();
    });
    return chips;
}

void SessionListController::pressChip(const std::string& id) {
    const auto chip = std::ranges::find(frame_.chips, id, &Chip::id);
    if (chip == frame_.chips.end() || !chip->enabled)
        return;
    if (chip->kind == ChipKind::needsYou) {
        pulseNeedsYouZone();
        return;
    }
    if (chip->kind == ChipKind::archived) {
        setArchivedDoorOpen(true);
        return;
    }
    // The list runs again when the store tells it of the write.
    if (const auto key = ChipRow::settingOf(id))
        settings_.setValue(*key, !settings_.boolean(*key).value_or(false));
}

void SessionListController::hoverChip(const std::string& hoverKey, bool inside) {
    const bool present =
        !hoverKey.empty() && std::ranges::find(frame_.chips, hoverKey, &Chip::hoverKey) != frame_.chips.end();
    const bool moved = inside ? present && hoveredChipLabels_.insert(hoverKey).second
                              : hoveredChipLabels_.erase(hoverKey) > 0;
    if (!moved || !lastFilters_)
        return;
    frame_.chips = chipsFor(frame_, *lastFilters_);
    if (changed_)
        changed_();
}

void SessionListController::setArchivedDoorOpen(bool open) {
    // The button lives on the chip row: no row on screen, no popover to open.
    if (open == archivedDoorOpen_ || (open && !(onScreen_ && frame_.chipRow)))
        return;
    archivedDoorOpen_ = open;
    if (open)
        arrangement_.panelPopoverDidOpen(PanelPopover::archivedList());
    else
        arrangement_.panelPopoverDidClose(PanelPopover::archivedList());
    if (changed_)
        changed_();
}

void SessionListController::publishArchivedDoorAnchor(DoorAnchor anchor) {
    if (!anchor.empty())
        archivedDoorAnchor_ = anchor;
}

std::optional<DoorAnchor> SessionListController::archivedDoorAnchor() const {
    if (archivedDoorAnchor_.empty())
        return std::nullopt;
    return archivedDoorAnchor_;
}

void SessionListController::chipRowGone() {
    hoveredChipLabels_.clear();
    archivedDoorOpen_ = false;
    // Told even when it seemed closed, so no entry left behind can hold the panel open.
    arrangement_.panelPopoverDidClose(PanelPopover::archivedList());
}

void SessionListController::toggleLimitFilter() {
    arrangement_.toggleLimitFilter();
}

void SessionListController::dismissLimitNotice() {
    if (frame_.limitPlan)
        arrangement_.dismissLimitNotice(*frame_.limitPlan);
}

void SessionListController::answerUsageOffer(bool turnOn) {
    settings_.setValue("usageBridgeOfferDone", true);
    if (turnOn) {
        SettingsNavigation::shared().setRequestedPage(SettingsPage::usage);
        if (setup_.showSettings)
            setup_.showSettings();
    }
    schedule();
}

void SessionListController::undoArchive() {
    actions_.undoLastArchive();
}

void SessionListController::toggleExpanded(const std::string& label) {
    if (!expandedGroups_.erase(label))
        expandedGroups_.insert(label);
    schedule();
}

const L10n& SessionListController::l10n() const {
    return setup_.l10n ? *setup_.l10n : L10n::shared();
}

const ListSection* SessionListController::drawnSection(const std::string& label) const {
    if (frame_.needsYou && frame_.needsYou->label == label)
        return &*frame_.needsYou;
    const auto found = std::ranges::find(frame_.listSections, label, &ListSection::label);
    return found == frame_.listSections.end() ? nullptr : &*found;
}

void SessionListController::toggleCollapsed(const std::string& label) {
    if (groupDrag_ || justDropped_)
        return;
    if (const ListSection* section = drawnSection(label); section && section->kind == SectionKind::needsYou)
        return;
    if (!collapsedGroups_.erase(label))
        collapsedGroups_.insert(label);
    PanelCollapseStore::toggle(label, settings_);
    schedule();
}

void SessionListController::setGroupDragActive(bool active) {
    groupDrag_ = active;
}

void SessionListController::groupDropped() {
    groupDrag_ = false;
    justDropped_ = true;
    queue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto held = alive.lock(); held && *held)
            justDropped_ = false;
    });
}

void SessionListController::archiveGroup(const std::vector<std::string>& ids) {
    actions_.setArchiveUndoCandidate(std::nullopt);
    for (const std::string& id : ids)
        (void)actions_.archiveSession(id);
}

void SessionListController::togglePin(const std::string& label) {
    PanelPinsStore::toggle(label, PanelPinsStore::workspacesKey, settings_);
    reloadPins();
}

void SessionListController::reloadPins() {
    arrangement_.setPanelPins(PanelPins{PanelPinsStore::list(PanelPinsStore::workspacesKey, settings_),
                                        PanelPinsStore::list(PanelPinsStore::sessionsKey, settings_)});
}

void SessionListController::openFullList() {
    arrangement_.setSurface(ZidizeSurface::sessionList(), NotchAnimation::open);
    arrangement_.cancelCompletionQueue();
}

std::optional<GroupHeaderMenuModel> SessionListController::headerMenuModel(const std::string& label) const {
    const ListSection* section = drawnSection(label);
    if (!section)
        return std::nullopt;
    return GroupHeader::headerMenuModel(*section, collapsedGroups_, reads_.cards());
}

void SessionListController::schedule() {
    if (posted_ || !onScreen_)
        return;
    posted_ = true;
    queue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto held = alive.lock(); !held || !*held)
            return;
        posted_ = false;
        if (onScreen_)
            run();
    });
}

void SessionListController::run() {
    if (!preparing_)
        ++runCount_;
    const TimePoint now = reads_.now();
    const ListFilterSettings filters = ListFilterSettings::read(settings_);
    // A change of a filter or focus setting puts every expanded group back to its visible cards.
    if (lastFilters_) {
        const auto resetPart = [](const ListFilterSettings& f) {
            return std::tuple(f.hideWorking, f.hidePending, f.hideIdle, f.hideDone, f.priorityFocus,
                              f.focusLens, f.focusShowsWorking, f.focusShowsPending, f.focusShowsPriority);
        };
        if (resetPart(*lastFilters_) != resetPart(filters))
            expandedGroups_.clear();
    }
    lastFilters_ = filters;
    collapsedGroups_ = PanelCollapseStore::load(settings_);

    SessionListFrame frame;
    frame.onlySessionId = onlySessionId_;
    for (const auto& [id, session] : reads_.cards())
        if (SessionDoneSeal::sessionDoneSeal(session, session.gitFacts))
            frame.sealed.insert(id);
    // Once per run: every step below reads this one set.
    frame.hidden = reads_.hiddenSessionIds();
    frame.pending = reads_.pendingSessionIds(frame.sealed, now);
    if (filters.chipParked)
        frame.parked = reads_.markedOnPanelIds(frame.hidden);
    frame.archivedRowCount = actions_.archivedRowCount();

    SectionsRedraw redraw;
    redraw.onlySessionId = onlySessionId_;
    redraw.hidden = frame.hidden;
    redraw.sealed = frame.sealed;
    redraw.pending = frame.pending;
    redraw.parked = frame.parked;
    redraw.plateHeld = reads_.resolution().plateHeld();
    redraw.needsYouLabel = setup_.needsYouLabel ? setup_.needsYouLabel() : "NEEDS YOU";
    GroupedSections grouped = SessionListSections::groupedSessions(reads_, arrangement_, redraw, filters);
    frame.sections = std::move(grouped.sections);
    frame.residue = grouped.residue;

    if (!onlySessionId_) {
        const auto needsYou = std::ranges::find(frame.sections, SectionKind::needsYou, &ListSection::kind);
        if (needsYou != frame.sections.end())
            frame.needsYou = *needsYou;
        for (const ListSection& section : frame.sections)
            if (section.kind != SectionKind::needsYou)
                frame.listSections.push_back(section);
        frame.needsYouCount = frame.needsYou ? frame.needsYou->count : 0;
        const PanelGroups& groups = arrangement_.panelGroups(frame.hidden);
        const bool anyDrawn =
            !groups.pinned.empty() ||
            std::ranges::any_of(groups.groups, [](const PanelGroup& group) { return !group.ids.empty(); });
        frame.chipRow = anyDrawn || frame.archivedRowCount > 0;
        const std::set<std::string> drawable =
            SessionListSections::drawableIds(frame.sections, collapsedGroups_, expandedGroups_);
        frame.limitPlan = LimitNoticePlan::derive(reads_.cards(),
                                                  std::vector<std::string>(drawable.begin(), drawable.end()),
                                                  arrangement_.limitBoxDismissedStalls());
    } else {
        frame.listSections = frame.sections;
    }
    frame.counts =
        SessionListSections::bucketCounts(reads_.cards(), frame.hidden, frame.sealed, frame.pending);
    if (frame.chipRow)
        frame.chips = chipsFor(frame, filters);
    else
        hoveredChipLabels_.clear();
    frame.undoStrip = actions_.archiveUndoOffer().has_value();
    if (!onlySessionId_) {
        const bool showUsageStats = settings_.boolean("showUsageStats").value_or(true);
        frame.usageOffer = UsageBridgeOfferRow::shows(
            settings_.boolean("usageBridgeOfferDone").value_or(false),
            settings_.boolean("usageBridgeEnabled").value_or(false),
            ConfigInstaller::isEnabled("claude", settings_), showUsageStats, reads_.accountMeters());
        if (showUsageStats)
            frame.meters =
                AccountUsageReader::capped(AccountUsageReader::current(reads_.accountMeters(), now),
                                           AccountUsageReader::maxPanelRows, now);
    }

    if (frame.needsYou)
        frame.zone = SessionListBudget::zoneEstimate(
            true, zoneCards(reads_, jumps_, *frame.needsYou, settings_, setup_.conversationReveal));
    frame.drawerHeight = SessionListBudget::drawerHeight(settings_.number("conversationWellHeight"));
    frame.sectionsHeight =
        SessionListBudget::sectionsHeight(settings_.integer("maxVisibleSessions").value_or(5), frame.zone,
                                          frame.drawerHeight, frame.chipRow, frame.limitPlan.has_value());
    frame.rows = rowsFor(reads_, arrangement_, frame);

    const bool differs = frame.rows != frame_.rows || frame.counts != frame_.counts ||
                         frame.chips != frame_.chips || frame.sectionsHeight != frame_.sectionsHeight ||
                         frame.chipRow != frame_.chipRow || frame.needsYouCount != frame_.needsYouCount ||
                         frame.undoStrip != frame_.undoStrip || frame.usageOffer != frame_.usageOffer ||
                         frame.meters != frame_.meters;
    const bool chipRowLeft = frame_.chipRow && !frame.chipRow;
    frame_ = std::move(frame);
    if (chipRowLeft)
        chipRowGone();
    if (differs && changed_ && !preparing_)
        changed_();
}

std::vector<ListRow> SessionListController::rowsFor(PanelCardReads& reads, PanelArrangement& arrangement,
                                                    const SessionListFrame& frame) {
    // Room for every card and each section's head and foot up front: a row is large, and a list of thousands
    // regrown on the way would be moved again and again into fresh pages.
    const std::size_t sectionCount = frame.listSections.size() + (frame.needsYou ? 1 : 0);
    const std::size_t expected = reads.cards().size() + 2 * sectionCount + 4;
    std::vector<ListRow> rows;
    rows.reserve(expected);
    std::unordered_set<std::string> keys;
    keys.reserve(expected);
    const auto add = [&](ListRow row) {
        // A card two sections would draw is drawn once, where it comes first.
        if (keys.insert(row.key).second)
            rows.push_back(std::move(row));
    };
    // Pin keys are looked up once per card per run.
    std::unordered_map<std::string, std::optional<std::string>> pinKeys;
    const auto pinKeyOf = [&](const std::string& id) {
        const auto [at, fresh] = pinKeys.try_emplace(id);
        if (fresh)
            at->second = arrangement.pinKey(id);
        return at->second;
    };

    // The needs-you section comes first here; the list column's zone takes its place later.
    std::vector<const ListSection*> drawn;
    if (frame.needsYou)
        drawn.push_back(&*frame.needsYou);
    for (const ListSection& section : frame.listSections)
        drawn.push_back(&section);

    if (frame.limitPlan && (drawn.empty() || drawn.front()->kind != SectionKind::needsYou))
        add(noticeRow(*frame.limitPlan, arrangement.limitFilterActive(), l10n()));
    for (const ListSection* section : drawn) {
        const bool boxed =
            section->kind == SectionKind::needsYou && section->ids.size() >= NeedsYouZone::scrollsFrom;
        const bool folded =
            section->kind != SectionKind::needsYou && collapsedGroups_.contains(section->label);
        if (!section->label.empty()) {
            ListRow head;
            head.key = "head:" + section->label;
            head.kind = ListRowKind::head;
            head.label = section->label;
            head.sectionKind = section->kind;
            head.folded = folded;
            head.appGroup = appGroupOf(*section);
            head.count = section->count;
            head.title = GroupHeader::virareGroupDisplayLabel(section->kind == SectionKind::trailing,
                                                              section->source, section->label, l10n());
            head.accessibleName = head.title;
            if (head.appGroup)
                if (const auto app = appGroupModel(*head.appGroup, l10n())) {
                    head.appMark = app->mark == AppGroupHeaderModel::Mark::codex ? "codex" : "claude";
                    head.appWord = app->word;
                    head.accessibleName = app->accessibilityLabel;
                }
            if (folded) {
                head.summary = GroupHeader::stripSummary(*section, l10n());
                head.dots = GroupHeader::stripDots(*section);
                head.parked = section->wholeParked >= 1;
            }
            head.isUserPinned = section->isUserPinned;
            if (section->kind == SectionKind::needsYou) {
                head.accessibleName = NeedsYouZone::headerTitle(section->label, section->count);
                head.releasing = reads.resolution().plateReleasing();
                head.boxed = boxed;
            }
            head.archivableIds =
                GroupHeader::headerMenuModel(*section, collapsedGroups_, reads.cards()).archivableIds;
            add(std::move(head));
        }
        for (const std::string& id :
             SessionListSections::renderedIds(*section, collapsedGroups_, expandedGroups_)) {
            if (!reads.cards().contains(id))
                continue;
            ListRow card;
            card.key = "card:" + id;
            card.kind = ListRowKind::card;
            card.label = section->label;
            card.sectionKind = section->kind;
            card.sessionId = id;
            if (section->kind == SectionKind::workspace)
                card.workspaceLabel = section->label;
            if (section->kind == SectionKind::workspace || section->kind == SectionKind::trailing)
                card.pinKey = pinKeyOf(id);
            card.isPinned = section->isPinned;
            card.isSealed = frame.sealed.contains(id);
            card.isPending = frame.pending.contains(id);
            card.isCompletion = frame.onlySessionId.has_value();
            if (section->kind == SectionKind::needsYou) {
                card.cooling = reads.resolution().isCooling(id);
                card.warmth = reads.resolution().warmth(id);
                card.look = NeedsYouZone::rowLook(card.cooling, card.warmth);
                card.boxed = boxed;
            }
            add(std::move(card));
        }
        if (section->kind == SectionKind::needsYou && !rows.empty() &&
            rows.back().kind == ListRowKind::card && rows.back().sectionKind == SectionKind::needsYou)
            rows.back().zoneLast = true;
        // The limit notice sits under the zone, above the first group.
        if (section == drawn.front() && frame.limitPlan && section->kind == SectionKind::needsYou)
            add(noticeRow(*frame.limitPlan, arrangement.limitFilterActive(), l10n()));
        const int withheld =
            section->hiddenWorking + section->hiddenPending + section->hiddenIdle + section->hiddenDone;
        if (!folded && withheld >= 1) {
            ListRow collapse;
            collapse.key = "collapse:" + section->label;
            collapse.kind = ListRowKind::collapse;
            collapse.label = section->label;
            collapse.sectionKind = section->kind;
            collapse.hiddenWorking = section->hiddenWorking;
            collapse.hiddenPending = section->hiddenPending;
            collapse.hiddenIdle = section->hiddenIdle;
            collapse.hiddenDone = section->hiddenDone;
            collapse.expanded = expandedGroups_.contains(section->label);
            collapse.text = GroupHeader::hiddenSummary(*section, collapse.expanded, l10n());
            add(std::move(collapse));
        }
    }

    const bool lens = settings_.boolean("panelFocusLens").value_or(false);
    if (lens && !frame.onlySessionId) {
        ListRow residue;
        residue.key = "residue";
        residue.kind = ListRowKind::residue;
        residue.residue = frame.residue;
        residue.nothingLeft = std::ranges::all_of(
            frame.sections, [](const ListSection& section) { return section.kind == SectionKind::needsYou; });
        residue.text = FocusResidueLine::words(residue.residue, residue.nothingLeft, l10n());
        // Nothing out of focus and something left: no line at all.
        if (!residue.text.empty())
            add(std::move(residue));
    }
    if (frame.onlySessionId && reads.cards().size() >= 2) {
        ListRow expand;
        expand.key = "expand";
        expand.kind = ListRowKind::expand;
        expand.count = static_cast<int>(reads.cards().size());
        expand.text = std::to_string(expand.count) + " " + l10n()["n_sessions"];
        add(std::move(expand));
    }
    return rows;
}

} // namespace vidav
