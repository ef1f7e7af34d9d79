#include "QmlPanelView.h"

#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Panel/HeaderUsageEcho.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Panel/ToolNameDisplay.h"
#include "Vidav/Panel/ZidizeWidth.h"
#include "Vidav/Qt/Card/QmlConversationWells.h"
#include "Vidav/Qt/Card/QmlSessionCard.h"
#include "Vidav/Qt/Panel/QmlPanelTooltips.h"
#include "Vidav/Qt/Panel/QmlSessionRows.h"
#include "Vidav/Qt/PromptBars/QmlPromptCards.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/SessionList/SessionDoneSeal.h"
#include "ZovirOrez/Status/CollapsedPill.h"
#include "ZovirOrez/Support/EnumText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>
#include <set>

namespace vidav {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

/// The pill's text as the view sets it: the bold interface font at the pill's size.
double pillTextWidth(std::string_view text) {
    QFont font;
    font.setBold(true);
    font.setPixelSize(static_cast<int>(PillMetrics::textFontSize + 0.5));
    return QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

/// The session row's status word.
std::string statusWord(const L10n& l10n, AgentActivity status) {
    switch (status) {
    case AgentActivity::working:
    case AgentActivity::workingBackground:
        return l10n["status_running"];
    case AgentActivity::needsInput:
        return l10n["status_waiting"];
    case AgentActivity::finishedFlare:
        return l10n["term_done"];
    case AgentActivity::idle:
        break;
    }
    return l10n["status_idle"];
}

QColor hueColour(const std::optional<std::string>& hue) {
    // The echo's one hue is the hot one.
    return hue ? QmlVidavTheme::color(VidavTheme::alert) : QmlVidavTheme::color(VidavTheme::textTertiary);
}

} // namespace

struct QmlPanelView::SessionRowMemo {
    SessionRowInputs inputs;
    SessionRowValue value;
    bool made = false;
    /// The card a delegate asked for; presented at every refresh from then on.
    std::unique_ptr<QmlSessionCard> card;
};

namespace {

/// Whether the row made from `inputs` still stands for `card`; compared in place, without copies.
bool sessionRowStillStands(const auto& inputs, const SessionSnapshot& card,
                           const std::map<std::string, std::string>& paneNames, const std::string& id) {
    const auto pane = paneNames.find(id);
    const bool samePane = pane == paneNames.end() ? !inputs.paneName : inputs.paneName == pane->second;
    return samePane && inputs.status == card.status && inputs.source == card.source &&
           inputs.cwd == card.cwd && inputs.userDisplayName == card.userDisplayName &&
           inputs.virareTitle == card.virareTitle && inputs.claudechatTitle == card.claudechatTitle &&
           inputs.herdrTabLabel == card.herdrTabLabel &&
           inputs.claudeAgentListName == card.claudeAgentListName &&
           inputs.sessionTitle == card.sessionTitle && inputs.herdrTerminalTitle == card.herdrTerminalTitle &&
           inputs.terminalTabTitle == card.terminalTabTitle;
}

} // namespace

QmlPanelView::Setup QmlPanelView::screenFacts(const PanelScreen& screen,
                                              const std::optional<PanelScreen>& mainScreen) {
    Setup setup;
    setup.hasNotch = false;
    setup.notchHeight = ScreenDetector::topBarHeight(screen, {}, mainScreen);
    setup.notchW = ScreenDetector::notchWidth(screen.geometry.width);
    setup.screenWidth = screen.geometry.width;
    return setup;
}

QmlPanelView::QmlPanelView(AppState& state, MainQueue& queue, SettingsBackend& settings, const L10n& l10n,
                           ConversationPreviewCenter& wells, Setup setup, QObject* parent)
    : QObject(parent), state_(state), queue_(queue), settings_(settings), l10n_(l10n),
      setup_(std::move(setup)), wellCenter_(wells) {
    wells_ = std::make_unique<QmlConversationWells>(wellCenter_, state_, settings_);
    if (setup_.panelHost != nullptr)
        host_ = std::shared_ptr<const PanelHost>(setup_.panelHost, [](const PanelHost*) {});
    tooltipCenter_ = std::make_unique<PanelTooltipCenter>(queue_);
    qmlTooltips_ = std::make_unique<QmlPanelTooltips>(*tooltipCenter_);
    // No command-line question controller runs in the application yet.
    QmlPromptCards::Setup plates;
    plates.jumps = setup_.jumps;
    plates.queue = &queue_;
    plates.settings = &settings_;
    plates.questionStates = setup_.questionStates;
    plates.runProbe = setup_.runProbe;
    plates.reduceMotion = setup_.reduceMotion;
    plates.now = [this] { return setup_.clock(); };
    promptCards_ = std::make_unique<QmlPromptCards>(state_, std::move(plates));
    sessionRows_ = std::make_unique<QmlSessionRows>();
    NotchHoverMachine::Setup hoverSetup;
    hoverSetup.notchHeight = setup_.notchHeight;
    hoverSetup.panelHost = host_;
    hover_ =
        std::make_unique<NotchHoverMachine>(state_, queue_, settings_, *tooltipCenter_, wells, hoverSetup);
    hover_->setChanged([this](std::optional<NotchAnimation>) { scheduleRefresh(); });
    viewState_ = std::make_unique<NotchPanelViewState>(
        queue_, setup_.notchHeight, [this] { return state_.collapsedPill(setup_.clock()); },
        [this] { return setup_.reduceMotion && setup_.reduceMotion(); });
    viewState_->setChanged([this](std::optional<AnimationCurve>) { scheduleRefresh(); });
    observer_ = state_.addObserver([this](AppStateField) { scheduleRefresh(); });
    // The settings the view reads can change without the state changing; the store tells on any thread.
    toolStatusObserver_ = settings_.observeKey("showToolStatus", [this, alive = std::weak_ptr<bool>(alive_)] {
        queue_.post([this, alive] {
            if (alive.lock())
                scheduleRefresh();
        });
    });

    // The view appears: the handlers start from what is there now, without running for it.
    const PillDisplay pill = state_.collapsedPill(setup_.clock());
    viewState_->rootAppeared();
    viewState_->columnAppeared(settings_.boolean("showToolStatus").value_or(true));
    lastNeedsYou_ = pill.tone == PillTone::needsYou;
    lastPillText_ = pill.text;
    lastShowToolStatus_ = viewState_->displayedToolStatus();
    refresh();
}

QmlPanelView::~QmlPanelView() {
    *alive_ = false;
    lingerRefresh_.cancel();
    settings_.removeKeyObserver(toolStatusObserver_);
    state_.removeObserver(observer_);
    rowMemos_.clear();
    wells_.reset();
    // The machines hold the tooltip centre: they go first.
    viewState_.reset();
    hover_.reset();
    qmlTooltips_.reset();
    tooltipCenter_.reset();
}

QObject* QmlPanelView::tooltips() const {
    return qmlTooltips_.get();
}

QObject* QmlPanelView::promptCards() const {
    return promptCards_.get();
}

QAbstractItemModel* QmlPanelView::sessionRows() const {
    return sessionRows_.get();
}

QObject* QmlPanelView::wells() const {
    return wells_.get();
}

QObject* QmlPanelView::card(const QString& sessionId) {
    const std::string id = sessionId.toStdString();
    const auto memo = rowMemos_.find(id);
    if (memo == rowMemos_.end() || !state_.cards().contains(id))
        return nullptr;
    if (!memo->second->card) {
        memo->second->card = std::make_unique<QmlSessionCard>(
            QmlSessionCard::Services{state_, settings_, l10n_, wellCenter_, CreatureCast::shared(),
                                     setup_.clock, &queue_, setup_.jumps, setup_.runProbe,
                                     setup_.reduceMotion},
            id);
        QQmlEngine::setObjectOwnership(memo->second->card.get(), QQmlEngine::CppOwnership);
        presentCards(setup_.clock());
    }
    return memo->second->card.get();
}

void QmlPanelView::presentCards(TimePoint now) {
    const CardSettings cardSettings = CardSettings::read(settings_);
    const L10nPanelStrings strings;
    const CardText text = [this](std::string_view key, const std::vector<std::string>& arguments) {
        return l10n_.format(key, arguments);
    };
    const auto& open = wellCenter_.openSessionId();
    std::set<std::string> sealed;
    bool any = false;
    for (const auto& [id, memo] : rowMemos_) {
        if (!memo->card)
            continue;
        any = true;
        const auto found = state_.cards().find(id);
        if (found != state_.cards().end() &&
            SessionDoneSeal::sessionDoneSeal(found->second, found->second.gitFacts))
            sealed.insert(id);
    }
    if (!any)
        return;
    const std::set<std::string> pending = state_.pendingSessionIds(sealed, now);
    const bool completion = composition_.content == PanelComposition::Content::completionCard;
    for (const auto& [id, memo] : rowMemos_) {
        const auto found = state_.cards().find(id);
        if (!memo->card || found == state_.cards().end())
            continue;
        CardInputs inputs = cardInputsFromState(state_, id, found->second, open == id);
        inputs.isCompletion = completion && composition_.contentSessionId == id;
        inputs.isSealed = sealed.contains(id);
        inputs.isPending = pending.contains(id);
        memo->card->present(CardPresenter::present(found->second, inputs, cardSettings, now, strings, text),
                            cardSettings);
    }
}

QVariantList QmlPanelView::rows() const {
    QVariantList rows;
    for (const SessionRowValue& row : sessionRows_->rows()) {
        QVariantMap entry;
        entry.insert("sessionId", row.sessionId);
        entry.insert("icon", row.icon);
        entry.insert("name", row.name);
        entry.insert("status", row.status);
        rows.append(entry);
    }
    return rows;
}

void QmlPanelView::scheduleRefresh() {
    if (refreshPosted_)
        return;
    refreshPosted_ = true;
    queue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (!held || !*held)
            return;
        refresh();
    });
}

void QmlPanelView::refresh() {
    refreshPosted_ = false;
    const TimePoint now = setup_.clock();
    reduceMotion_ = setup_.reduceMotion && setup_.reduceMotion();
    const PillDisplay pill = state_.collapsedPill(now);
    followPill(pill);
    followToolStatusSetting();

    PanelViewFacts facts;
    facts.hasNotch = setup_.hasNotch;
    facts.notchHeight = setup_.notchHeight;
    facts.notchW = setup_.notchW;
    facts.reduceMotion = reduceMotion_;
    facts.hoverPhase = hover_->hoverPhase();
    facts.pillAmberLit = viewState_->pillAmberLit();
    composition_ = PanelCompositionRules::compose(state_, settings_, facts);

    ZidizeWidthInputs in;
    in.hasNotch = setup_.hasNotch;
    in.notchHeight = setup_.notchHeight;
    in.notchW = setup_.notchW;
    in.screenWidth = setup_.screenWidth;
    in.collapsedWidthScale = settings_.integer("collapsedWidthScale").value_or(100);
    in.hideWhenNoSession = settings_.boolean("hideWhenNoSession").value_or(false);
    in.idleHovered = hover_->idleHovered();
    in.prehover = hover_->hoverPhase() == NotchHoverPhase::prehover;
    in.displayedToolStatus = viewState_->displayedToolStatus();
    in.pillWidthLit = viewState_->pillWidthLit();
    in.pillFarewellText = viewState_->pillFarewellText();
    in.sessionsEmpty = state_.cards().empty();
    in.activeSessionCount = static_cast<int>(state_.activeSessionCount());
    in.surfaceCollapsed = state_.surface().kind() == ZidizeSurface::Kind::collapsed;
    in.status = state_.status();
    in.textWidth = pillTextWidth;
    panelWidth_ = ZidizeWidth::panelWidth(in, pill);

    composeWingsAndStatus(pill, now);
    composeIdleBar();
    composeEcho(now);
    composeRows();
    emit changed();
}

void QmlPanelView::followPill(const PillDisplay& pill) {
    const bool needsYou = pill.tone == PillTone::needsYou;
    if (lastNeedsYou_ != needsYou) {
        lastNeedsYou_ = needsYou;
        viewState_->toneChanged(needsYou);
    }
    if (lastPillText_ != pill.text) {
        lastPillText_ = pill.text;
        viewState_->pillTextChanged(pill.text, needsYou);
    }
}

void QmlPanelView::followToolStatusSetting() {
    const bool value = settings_.boolean("showToolStatus").value_or(true);
    if (lastShowToolStatus_ != value) {
        lastShowToolStatus_ = value;
        viewState_->toolStatusChanged(value);
    }
}

void QmlPanelView::followDisplayTool(const SessionSnapshot* display) {
    const std::optional<std::string> tool = display ? display->currentTool : std::nullopt;
    const std::optional<std::string> description = display ? display->toolDescription : std::nullopt;
    const TimePoint now = setup_.clock();
    if (!lastDisplayTool_) {
        toolLinger_.appear(tool);
        shownDescription_ = description;
    } else if (lastRotatingId_ != state_.rotatingSessionId()) {
        toolLinger_.rotated(tool);
        shownDescription_ = description;
    } else if (*lastDisplayTool_ != tool) {
        toolLinger_.toolChanged(tool, now);
        if (tool)
            shownDescription_ = description;
    } else if (tool) {
        shownDescription_ = description;
    }
    lastDisplayTool_ = tool;
    lastRotatingId_ = state_.rotatingSessionId();

    lingerRefresh_.cancel();
    if (const auto ends = toolLinger_.lingerEnds())
        lingerRefresh_ = queue_.postAfter(*ends - now, [this, alive = std::weak_ptr<bool>(alive_)] {
            const auto held = alive.lock();
            if (held && *held)
                refresh();
        });
}

void QmlPanelView::composeWingsAndStatus(const PillDisplay& pill, TimePoint now) {
    const auto firstDrawable = state_.firstDrawableSessionKey();
    const SessionSnapshot* display = CompactWings::displaySession(state_, firstDrawable);
    const auto displayKey = CompactWings::displaySessionKey(state_, firstDrawable);
    followDisplayTool(display);

    writing_ = CompactWings::isWriting(display);
    needsYouText_ = pill.tone == PillTone::needsYou && pill.text ? qs(*pill.text) : QString();
    const std::string mascotMode = settings_.string("zidizeMascotMode").value_or("atRest");
    creatureIdentity_ = qs(CompactWings::creatureIdentity(state_, displayKey, mascotMode, {}));
    mascotSource_ = creatureIdentity_ == "idle" ? QStringLiteral("claude")
                    : display                   ? qs(display->source)
                                                : qs(state_.primarySource());
    quietHours_ = CompactWings::inQuietHours(settings_, CompactWings::localMinuteOfDay(now));

    const bool showToolStatus = settings_.boolean("showToolStatus").value_or(true);
    const L10nPanelStrings strings;
    countText_ = QString::number(state_.totalSessionCount());
    countSecondary_ = CompactWings::countIsSecondary(&pill);
    countAccessibleName_ =
        qs(CompactWings::countAccessibilityLabel(&pill, state_.totalSessionCount(), showToolStatus, strings));

    // The middle status.
    const auto candidate = CompactWings::candidateSessionKey(state_, firstDrawable);
    const auto name = candidate && display ? state_.resolvedSessionName(*candidate) : std::nullopt;
    statusName_ = CompactWings::isWorking(display) && name ? qs(*name) : QString();
    const auto& shown = display ? toolLinger_.shown(now) : std::optional<std::string>{};
    statusToolFull_ = shown ? qs(*shown) : QString();
    statusTool_ = shown ? qs(ToolNameDisplay::compact(*shown, 32)) : QString();
    statusDescription_ =
        shown && shownDescription_ ? qs(ToolNameDisplay::shortDescription(*shownDescription_)) : QString();
    thinking_ = !shown && display && display->status == AgentActivity::working && !display->currentTool;
}

void QmlPanelView::composeIdleBar() {
    const auto reason = idleBarReason(state_.idlePanelReason(), state_.hooksUnreachable());
    const auto bar = IdleIndicatorBar::make(reason, hover_->idleHovered(), setup_.hasNotch,
                                            composition_.scaledNotchWidth, l10n_, settings_, setup_.actions);
    idleReason_ = qs(bar.reasonLabel);
    idleReasonTooltip_ = qs(bar.reasonTooltip);
    idleMascotOpacity_ = bar.mascotOpacity;
    idleGapMinimum_ = bar.gapMinimum;
    buttonActions_ = bar.buttons;
    buttons_.clear();
    for (const auto& button : buttonActions_) {
        QVariantMap entry;
        entry.insert("icon", qs(button.icon));
        entry.insert("tooltip", qs(button.tooltip.value_or("")));
        entry.insert("accessibleName", qs(button.accessibleName()));
        buttons_.append(entry);
    }
}

void QmlPanelView::composeEcho(TimePoint now) {
    echo_.clear();
    const std::vector<AccountMeter> meters =
        setup_.accountMeters ? setup_.accountMeters() : std::vector<AccountMeter>{};
    const L10nPanelStrings strings;
    const auto layout =
        HeaderUsageEcho::layout(meters, settings_.boolean("showUsageStats").value_or(true), now, strings);
    if (!layout)
        return;
    const auto& d = layout->display;
    echo_.insert("provider", qs(d.provider));
    echo_.insert("fiveHourLabel", qs(d.fiveHourLabel));
    echo_.insert("sevenDayLabel", qs(d.sevenDayLabel));
    echo_.insert("fiveHourText", qs(d.fiveHourText));
    echo_.insert("sevenDayText", qs(d.sevenDayText));
    echo_.insert("fiveHourColor", hueColour(d.fiveHourHue));
    echo_.insert("sevenDayColor", hueColour(d.sevenDayHue));
    echo_.insert("fiveHourOpacity", layout->fiveHourOpacity);
    echo_.insert("sevenDayOpacity", layout->sevenDayOpacity);
    echo_.insert("markAndLabelOpacity", layout->markAndLabelOpacity);
    echo_.insert("tooltip", qs(d.tooltip));
}

void QmlPanelView::composeRows() {
    const auto only = composition_.content == PanelComposition::Content::completionCard
                          ? composition_.contentSessionId
                          : std::nullopt;
    const auto& paneNames = state_.sessionPaneNames();
    std::vector<const SessionRowValue*> wanted;
    wanted.reserve(only ? 1 : state_.cards().size());
    // Both maps are ordered by id: one walk forgets the rows of cards that left and remakes only the rows
    // whose card changed what the row shows.
    // The cards of rows that go are let go only after the rows are, so no delegate sees them die.
    std::vector<std::unique_ptr<QmlSessionCard>> leaving;
    const auto forget = [&](auto at) {
        if (at->second->card)
            leaving.push_back(std::move(at->second->card));
        return rowMemos_.erase(at);
    };
    auto memo = rowMemos_.begin();
    for (const auto& [id, card] : state_.cards()) {
        while (memo != rowMemos_.end() && memo->first < id)
            memo = forget(memo);
        if (memo == rowMemos_.end() || memo->first != id)
            memo = rowMemos_.emplace_hint(memo, id, std::make_unique<SessionRowMemo>());
        SessionRowMemo& row = *memo->second;
        ++memo;
        if (only && id != *only)
            continue;
        if (!row.made || !sessionRowStillStands(row.inputs, card, paneNames, id)) {
            const auto pane = paneNames.find(id);
            row.inputs = {card.status,
                          card.source,
                          card.cwd,
                          pane == paneNames.end() ? std::nullopt : std::optional<std::string>(pane->second),
                          card.userDisplayName,
                          card.virareTitle,
                          card.claudechatTitle,
                          card.herdrTabLabel,
                          card.claudeAgentListName,
                          card.sessionTitle,
                          card.herdrTerminalTitle,
                          card.terminalTabTitle};
            row.value = {qs(id), QStringLiteral("image://cli-icon/%1/32").arg(qs(card.source)),
                         qs(state_.resolvedSessionName(id).value_or(card.displayName())),
                         qs(statusWord(l10n_, card.status))};
            row.made = true;
        }
        wanted.push_back(&row.value);
    }
    while (memo != rowMemos_.end())
        memo = forget(memo);
    sessionRows_->apply(wanted);
    leaving.clear();
    presentCards(setup_.clock());
}

QString QmlPanelView::band() const {
    switch (composition_.band) {
    case PanelComposition::Band::compactRow:
        return "compactRow";
    case PanelComposition::Band::idleBar:
        return "idleBar";
    case PanelComposition::Band::emptyBand:
        break;
    }
    return "emptyBand";
}

QString QmlPanelView::middle() const {
    switch (composition_.middle) {
    case PanelComposition::Middle::notchGap:
        return "notchGap";
    case PanelComposition::Middle::toolStatus:
        return "toolStatus";
    case PanelComposition::Middle::spacer:
        break;
    }
    return "spacer";
}

QString QmlPanelView::content() const {
    switch (composition_.content) {
    case PanelComposition::Content::approvalCard:
        return "approvalCard";
    case PanelComposition::Content::questionCard:
        return "questionCard";
    case PanelComposition::Content::sessionList:
        return "sessionList";
    case PanelComposition::Content::completionCard:
        return "completionCard";
    case PanelComposition::Content::none:
        break;
    }
    return "none";
}

QString QmlPanelView::contentSessionId() const {
    return composition_.contentSessionId ? qs(*composition_.contentSessionId) : QString();
}

QString QmlPanelView::surfaceAnimation() const {
    return composition_.surfaceAnimation == PanelComposition::SurfaceAnimation::crossfade ? "crossfade"
                                                                                          : "open";
}

QString QmlPanelView::hoverPhase() const {
    return qs(std::string(rawValue(hover_->hoverPhase())));
}

QString QmlPanelView::quietHoursText() const {
    return qs(l10n_["quiet_hours"]);
}

bool QmlPanelView::glanceCompletion() const {
    return state_.glanceCompletionActive();
}

bool QmlPanelView::focusLens() const {
    return settings_.boolean("panelFocusLens").value_or(false);
}

void QmlPanelView::toggleFocusLens() {
    settings_.setValue("panelFocusLens", JSONValue(!focusLens()));
    scheduleRefresh();
}

QString QmlPanelView::thinkingText() const {
    return qs(l10n_["thinking"]);
}

void QmlPanelView::hoverMoved(double y) {
    hover_->hoverMoved(y);
    scheduleRefresh();
}

void QmlPanelView::hoverEnded() {
    hover_->hoverEnded();
    scheduleRefresh();
}

void QmlPanelView::windowExit() {
    hover_->windowExit();
    scheduleRefresh();
}

void QmlPanelView::pressButton(int index) {
    if (index < 0 || index >= static_cast<int>(buttonActions_.size()))
        return;
    // The action may end the view (quit): take it out of the list first.
    const auto action = buttonActions_[static_cast<std::size_t>(index)].action;
    if (action)
        action();
    scheduleRefresh();
}

} // namespace vidav
