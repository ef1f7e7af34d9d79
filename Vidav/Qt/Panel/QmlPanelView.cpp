#include "QmlPanelView.h"

#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Card/ResolutionCenter.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Panel/HeaderUsageEcho.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Panel/ToolNameDisplay.h"
#include "Vidav/Panel/ZidizeWidth.h"
#include "Vidav/Qt/Card/QmlConversationWells.h"
#include "Vidav/Qt/Card/QmlRenamePopover.h"
#include "Vidav/Qt/Card/QmlSessionCard.h"
#include "Vidav/Qt/Card/SessionCardAccessible.h"
#include "Vidav/Qt/Creatures/MascotInputsMap.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"
#include "Vidav/Qt/Panel/QmlPanelTooltips.h"
#include "Vidav/Qt/PromptBars/QmlPromptCards.h"
#include "Vidav/Qt/SessionList/QmlChipRow.h"
#include "Vidav/Qt/SessionList/QmlListDrag.h"
#include "Vidav/Qt/SessionList/QmlSessionListActions.h"
#include "Vidav/Qt/SessionList/QmlSessionListRows.h"
#include "Vidav/Qt/Support/QtText.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/Qt/Theme/VidavFontBook.h"
#include "ZovirOrez/SessionList/SessionDoneSeal.h"
#include "ZovirOrez/Status/CollapsedPill.h"
#include "ZovirOrez/Support/EnumText.h"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>
#include <set>

namespace vidav {

namespace {

QColor hueColour(const std::optional<ThemeColor>& hue) {
    // The echo's one hue is the red of a window near its limit.
    return hue == VidavTheme::alert ? QmlVidavTheme::color(VidavTheme::alert)
                                    : QmlVidavTheme::color(VidavTheme::textTertiary);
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

QmlPanelView::QmlPanelView(PanelState& state, MainQueue& queue, SettingsBackend& settings, const L10n& l10n,
                           ConversationPreviewCenter& wells, Setup setup, QObject* parent)
    : QObject(parent), state_(state), queue_(queue), settings_(settings), l10n_(l10n),
      setup_(std::move(setup)), wellCenter_(wells) {
    // Before any card item is made: Qt Quick announces an item to assistive technologies while making it,
    // before the item's card model is set, and keeps the interface it answered with for the item's life. Left
    // to the first card model, the factory came too late for the cards made beside it, which then offered
    // none of the card's actions.
    SessionCardAccessible::install();
    wells_ = std::make_unique<QmlConversationWells>(wellCenter_, state_, settings_);
    if (setup_.panelHost != nullptr)
        host_ = std::shared_ptr<const PanelHost>(setup_.panelHost, [](const PanelHost*) {});
    tooltipCenter_ = std::make_unique<PanelTooltipCenter>(queue_);
    qmlTooltips_ = std::make_unique<QmlPanelTooltips>(*tooltipCenter_);
    // The plates read the Codex command-line question controller from the state when it runs.
    QmlPromptCards::Setup plates;
    plates.jumps = setup_.jumps;
    plates.queue = &queue_;
    plates.settings = &settings_;
    plates.questionStates = setup_.questionStates;
    plates.runProbe = setup_.runProbe;
    plates.reduceMotion = setup_.reduceMotion;
    plates.now = [this] { return setup_.clock(); };
    promptCards_ = std::make_unique<QmlPromptCards>(state_, state_, state_, state_, std::move(plates));
    // An answered card leaves the plate before the surface follows: it is pictured while still drawn.
    connect(promptCards_.get(), &QmlPromptCards::cardLeaving, this, [this] {
        const bool showsCard = composition_.content == PanelComposition::Content::approvalCard ||
                               composition_.content == PanelComposition::Content::questionCard;
        if (composition_.expanded && showsCard && !cardLeft_) {
            cardLeft_ = true;
            Q_EMIT surfaceLeaving();
        }
    });
    listRows_ = std::make_unique<QmlSessionListRows>();
    zoneRows_ = std::make_unique<QmlSessionListRows>();
    SessionListController::Setup listSetup;
    listSetup.needsYouLabel = [this] {
        return QString::fromStdString(l10n_["status_waiting"]).toUpper().toStdString();
    };
    listSetup.conversationReveal = [this](const std::string& id) { return wellCenter_.reveal(id); };
    listSetup.l10n = &l10n_;
    listSetup.reduceMotion = setup_.reduceMotion;
    if (PanelButtonActions* actions = setup_.actions)
        listSetup.showSettings = [actions] { actions->showSettings(); };
    // The list runs in the view's own presentation, so that a burst of changes redraws the rows, the cards
    // and the pill once, and not each on a turn of its own.
    listSetup.followsState = false;
    list_ = std::make_unique<SessionListController>(state_, state_, state_, state_, queue_, settings_,
                                                    std::move(listSetup));
    listDrag_ = std::make_unique<QmlListDrag>(*list_, queue_, settings_, wellCenter_, *tooltipCenter_);
    listActions_ = std::make_unique<QmlSessionListActions>(*list_, queue_, l10n_, listDrag_.get());
    chipRow_ = std::make_unique<QmlChipRow>(*list_, setup_.clock);
    list_->setChanged([this] {
        // A card or group the redraw no longer draws ends its drag before the rows change under it.
        listDrag_->listRedrawn();
        showListRows();
        chipRow_->refresh();
        if (!redrawing_)
            Q_EMIT changed();
    });
    NotchHoverMachine::Setup hoverSetup;
    hoverSetup.notchHeight = setup_.notchHeight;
    hoverSetup.panelHost = host_;
    hover_ = std::make_unique<NotchHoverMachine>(state_, state_, queue_, settings_, *tooltipCenter_, wells,
                                                 hoverSetup);
    hover_->setChanged([this](std::optional<NotchAnimation>) { scheduleRefresh(); });
    viewState_ = std::make_unique<NotchPanelViewState>(
        queue_, setup_.notchHeight, [this] { return state_.collapsedPill(setup_.clock()); },
        [this] { return setup_.reduceMotion && setup_.reduceMotion(); });
    viewState_->setChanged([this](std::optional<AnimationCurve>) {
        if (!redrawing_)
            scheduleRefresh();
    });
    observer_ = state_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (changes.empty())
            return;
        noteChanges(changes);
        listOwed_ = true;
        // The panel opening or closing is the user's doing (a hover, a click, a shortcut): drawn at once.
        if (changes.has(AppStateField::surface))
            scheduleRefresh();
        else
            scheduleStatePresentation();
    });
    // The cards' words are the language's: a new one presents them all.
    languageObserver_ = L10n::shared().addObserver([this] {
        presentEveryCard();
        scheduleRefresh();
    });
    if (setup_.animationGate != nullptr)
        animationGateObserver_ = setup_.animationGate->addObserver([this] { scheduleRefresh(); });
    // The settings the view reads can change without the state changing (the Appearance page writes them
    // while the panel shows); the store tells on any thread.
    for (const char* key : {"showToolStatus", "collapsedWidthScale"})
        settingObservers_.push_back(settings_.observeKey(key, [this, alive = std::weak_ptr<bool>(alive_)] {
            queue_.post([this, alive] {
                if (alive.lock())
                    scheduleRefresh();
            });
        }));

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
    presentationHold_.cancel();
    lingerRefresh_.cancel();
    quietHoursTurn_.cancel();
    openClock_.cancel();
    rowsAhead_.cancel();
    for (const auto id : settingObservers_)
        settings_.removeKeyObserver(id);
    state_.removeChangeObserver(observer_);
    L10n::shared().removeObserver(languageObserver_);
    if (setup_.animationGate != nullptr)
        setup_.animationGate->removeObserver(animationGateObserver_);
    listActions_.reset();
    listDrag_.reset();
    chipRow_.reset();
    list_.reset();
    cards_.clear();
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

QAbstractItemModel* QmlPanelView::listRows() const {
    return listRows_.get();
}

QAbstractItemModel* QmlPanelView::zoneRows() const {
    return zoneRows_.get();
}

double QmlPanelView::listHeight() const {
    // Kept while the list is off screen, so the list keeps its height and with it the rows it made.
    const SessionListFrame& frame = shownFrame();
    // The needs-you zone and the limit notice are drawn at the head of the same list.
    const auto& zone = frame.zone;
    return frame.sectionsHeight + zone.base + zone.failure + zone.subagent +
           zone.conversationShare * frame.drawerHeight +
           (frame.limitPlan ? SessionListBudget::limitNoticeHeight : 0);
}

QObject* QmlPanelView::listActions() const {
    return listActions_.get();
}

QObject* QmlPanelView::listDrag() const {
    return listDrag_.get();
}

QObject* QmlPanelView::chipRow() const {
    return chipRow_.get();
}

void QmlPanelView::toggleExpanded(const QString& label) {
    list_->toggleExpanded(label.toStdString());
}

QObject* QmlPanelView::wells() const {
    return wells_.get();
}

CreatureCast& QmlPanelView::cast() const {
    return setup_.cast != nullptr ? *setup_.cast : CreatureCast::shared();
}

QVariantMap QmlPanelView::mascotFigure(const QString& source, const QString& status,
                                       const QString& sessionKey, const QString& projectKey,
                                       const QString& paneKey, const QString& speciesOverride,
                                       bool forceOriginal, const QString& rodarSkinOverride) {
    return mascotFigureMap(cast(), source, status, sessionKey, projectKey, paneKey, speciesOverride,
                           forceOriginal, rodarSkinOverride);
}

QObject* QmlPanelView::card(const QString& sessionId) {
    const std::string id = sessionId.toStdString();
    const auto& rows = shownFrame().rows;
    if (!state_.cards().contains(id) || std::ranges::find(rows, id, &ListRow::sessionId) == rows.end())
        return nullptr;
    auto& card = cards_[id];
    if (!card) {
        card = std::make_unique<QmlSessionCard>(
            QmlSessionCard::Services{state_, state_, state_, state_, state_, settings_, l10n_, wellCenter_,
                                     cast(), setup_.clock, &queue_, setup_.jumps, setup_.runProbe,
                                     setup_.reduceMotion},
            id);
        QQmlEngine::setObjectOwnership(card.get(), QQmlEngine::CppOwnership);
        // Queued: the banner tells of its fade's end from its own handler, and the new presentation may
        // take away the row it sits in.
        connect(
            card.get(), &QmlSessionCard::jumpFailureFaded, this,
            [this, id] { presentCards(setup_.clock(), &id); }, Qt::QueuedConnection);
        // Only the new card: the list makes a delegate per row as it opens, and presenting every card
        // for each of them made opening a long list quadratic.
        presentCards(setup_.clock(), &id);
    }
    return card.get();
}

void QmlPanelView::noteChanges(const PanelChangeSet& changes) {
    // A cooling card shows the record the resolution froze, which no card change names.
    if (changes.has(AppStateField::resolution))
        presentEveryCard();
    if (changes.has(AppStateField::sessions)) {
        changedCards_.merge(changes.cards);
        noteCardsForRowsAhead(changes.cards);
    }
}

void QmlPanelView::presentCards(TimePoint now, const std::string* only) {
    // The cards of a list off screen are out of sight: what changes meanwhile waits for its next appearance.
    if (only == nullptr && !listMode_)
        return;
    // Presenting one new card leaves what is due for the others to the next full pass.
    const bool every = only == nullptr ? std::exchange(presentEveryCard_, false) : false;
    const CardChanges changed = only == nullptr ? std::exchange(changedCards_, {}) : CardChanges();
    if (cards_.empty())
        return;
    const CardSettings cardSettings = CardSettings::read(settings_);
    const bool settingsMoved = only == nullptr && presentedSettings_ != cardSettings;
    if (only == nullptr)
        presentedSettings_ = cardSettings;
    const L10nPanelStrings strings;
    const CardText text = [this](std::string_view key, const std::vector<std::string>& arguments) {
        return l10n_.format(key, arguments);
    };
    const auto& open = wellCenter_.openSessionId();
    const auto& rows = shownFrame().rows;
    const std::set<std::string> asking = permissionSessionIds(state_);
    for (const auto& [id, card] : cards_) {
        if (only != nullptr && *only != id)
            continue;
        const auto found = state_.cards().find(id);
        const auto row = std::ranges::find(rows, id, &ListRow::sessionId);
        if (found == state_.cards().end() || row == rows.end())
            continue;
        CardInputs inputs = cardInputsFromState(state_, state_, state_, state_, id, open == id, &asking);
        // A banner whose failure went keeps its row until it has faded out, as the plate's does.
        inputs.hasJumpFailure = inputs.hasJumpFailure || card->jumpFailureShowing();
        // Where the row sits decides these: a card pins only from a workspace or trailing section.
        inputs.isCompletion = row->isCompletion;
        inputs.pinKey = row->pinKey;
        inputs.isSealed = SessionDoneSeal::sessionDoneSeal(found->second, found->second.gitFacts);
        inputs.isPending = state_.sessionIsPending(id, inputs.isSealed, now);
        // What a card shows follows from its record, these inputs, the settings and the clock alone.
        const auto before = presentedInputs_.find(id);
        if (only == nullptr && !every && !settingsMoved && !changed.contains(id) &&
            before != presentedInputs_.end() && before->second == inputs)
            continue;
        presentedInputs_.insert_or_assign(id, inputs);
        // A cooling card keeps showing the ask that was just answered while it fades.
        const std::optional<SessionSnapshot> frozen = state_.resolution().frozen(id);
        const SessionSnapshot& shown = frozen ? *frozen : found->second;
        card->present(CardPresenter::present(shown, inputs, cardSettings, now, strings, text), cardSettings);
    }
}

void QmlPanelView::composeMeterRows(TimePoint now) {
    // Off screen the rows stay as they were drawn; they are composed afresh as the list appears.
    if (!listMode_)
        return;
    meterRows_.clear();
    const L10nPanelStrings strings;
    const auto colour = [](const std::optional<ThemeColor>& hue) {
        return hue ? QVariant(QmlVidavTheme::color(*hue)) : QVariant();
    };
    for (const AccountMeter& meter : list_->frame().meters) {
        const AccountMeterDisplay d(meter, now, strings, UsageDisplayValue::used);
        QVariantMap row;
        row.insert("accountKey", qs(meter.accountKey));
        row.insert("provider", d.provider == MeterProvider::codex ? "codex" : "claude");
        row.insert("label", qs(d.label));
        row.insert("tierText", qs(d.tierText.value_or("")));
        row.insert("fiveHourLabel", qs(d.fiveHourLabel));
        row.insert("sevenDayLabel", qs(d.sevenDayLabel));
        row.insert("fiveHourText", qs(d.fiveHourText));
        row.insert("sevenDayText", qs(d.sevenDayText));
        row.insert("fiveHourFill", d.fiveHourFill.value_or(-1));
        row.insert("sevenDayFill", d.sevenDayFill.value_or(-1));
        row.insert("fiveHourHue", colour(d.fiveHourHue));
        row.insert("sevenDayHue", colour(d.sevenDayHue));
        row.insert("fiveHourAlpha", d.hueAlphaFor(d.fiveHourHue));
        row.insert("sevenDayAlpha", d.hueAlphaFor(d.sevenDayHue));
        row.insert("fiveHourHot", d.fiveHourHot);
        row.insert("sevenDayHot", d.sevenDayHot);
        row.insert("activityText", qs(d.activityText));
        row.insert("trailingText", qs(d.trailingText));
        row.insert("isStale", d.isStale);
        row.insert("tooltip", qs(d.tooltip));
        meterRows_.append(row);
    }
}

void QmlPanelView::showListRows() {
    rowsKept_ = false;
    showRows(list_->frame().rows);
    listActions_->rowsChanged();
}

void QmlPanelView::showRows(const std::vector<ListRow>& rows) {
    // The zone's boxed cards scroll inside its head; the list draws every other row.
    std::vector<ListRow> listed;
    std::vector<ListRow> boxed;
    for (const ListRow& row : rows)
        (row.kind == ListRowKind::card && row.boxed ? boxed : listed).push_back(row);
    const auto moves = [this](const ListRow& row) { return listDrag_->moves(row); };
    listRows_->show(listed, moves);
    zoneRows_->show(boxed, moves);
    // The cards of rows that went are let go only after their rows, so no delegate sees them die; and only
    // once out of the map, since a card's going wakes bindings that ask for other cards.
    std::vector<std::unique_ptr<QmlSessionCard>> gone;
    for (auto entry = cards_.begin(); entry != cards_.end();) {
        if (std::ranges::find(rows, entry->first, &ListRow::sessionId) == rows.end()) {
            presentedInputs_.erase(entry->first);
            gone.push_back(std::move(entry->second));
            entry = cards_.erase(entry);
        } else {
            ++entry;
        }
    }
    presentCards(setup_.clock());
    composeMeterRows(setup_.clock());
    gone.clear();
}

void QmlPanelView::noteCardsForRowsAhead(const CardChanges& changed) {
    if (listMode_)
        return;
    const auto& rows = keptFrame_.rows;
    bool wanted = false;
    const auto look = [&](const std::string& id) {
        if (rowsAheadSeen_.insert(id).second &&
            std::ranges::find(rows, id, &ListRow::sessionId) == rows.end())
            wanted = true;
    };
    changed.visit(
        state_.cards(), [&](const std::string& id, const SessionSnapshot&) { look(id); },
        [](const std::string&) {});
    if (wanted)
        armRowsAhead();
}

void QmlPanelView::armRowsAhead() {
    if (rowsAheadArmed_)
        return;
    rowsAheadArmed_ = true;
    rowsAhead_ = queue_.postAfter(rowsAheadPace, [this, alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (!held || !*held)
            return;
        rowsAheadArmed_ = false;
        buildRowsAhead();
    });
}

void QmlPanelView::buildRowsAhead() {
    if (listMode_)
        return;
    SessionListFrame next = list_->prepare();
    std::set<std::string> held;
    for (const ListRow& row : keptFrame_.rows)
        if (row.kind == ListRowKind::card)
            held.insert(row.sessionId);
    std::size_t added = 0;
    std::size_t cards = 0;
    bool leftOut = false;
    std::erase_if(next.rows, [&](const ListRow& row) {
        if (row.kind != ListRowKind::card)
            return false;
        const bool first = cards++ < rowsAheadFirstCards;
        if (held.contains(row.sessionId))
            return false;
        if (!first)
            return true;
        if (added < rowsAheadPerStep) {
            ++added;
            return false;
        }
        leftOut = true;
        return true;
    });
    keptFrame_ = std::move(next);
    rowsKept_ = true;
    showRows(keptFrame_.rows);
    chipRow_->showAhead(keptFrame_);
    Q_EMIT changed();
    if (leftOut)
        armRowsAhead();
}

void QmlPanelView::followList() {
    std::optional<std::optional<std::string>> mode;
    if (composition_.expanded && composition_.content == PanelComposition::Content::sessionList)
        mode.emplace(std::nullopt);
    else if (composition_.expanded && composition_.content == PanelComposition::Content::completionCard)
        mode.emplace(composition_.contentSessionId);
    if (mode == listMode_) {
        if (std::exchange(listOwed_, false) && mode)
            list_->run();
        return;
    }
    const bool appears = !listMode_ && mode;
    listMode_ = mode;
    listOwed_ = false;
    if (mode) {
        // What the kept cards say of the time is as old as the list's leaving.
        if (appears)
            presentEveryCard_ = true;
        rowsAhead_.cancel();
        rowsAheadArmed_ = false;
        rowsAheadSeen_.clear();
        list_->appear(*mode);
        // A run that drew what the list drew before it left, or what was built ahead, tells nothing: the kept
        // rows and chips follow it here.
        if (rowsKept_)
            showListRows();
        chipRow_->refresh();
        keptFrame_ = {};
        return;
    }
    // Off screen the list stops, but its rows, their cards and so their delegates stay as they were drawn,
    // out of sight: the next appearance changes only what changed since, rather than making every card's
    // delegate again in its first frame.
    listDrag_->listGone();
    keptFrame_ = list_->disappear();
    rowsKept_ = true;
    chipRow_->refresh();
    // A rename in progress ends as Escape ends it; the name stays as it was.
    for (const auto& [id, card] : cards_)
        if (auto* rename = qobject_cast<QmlRenamePopover*>(card->rename()))
            rename->cancel();
}

const SessionListFrame& QmlPanelView::shownFrame() const {
    return listMode_ ? list_->frame() : keptFrame_;
}

void QmlPanelView::scheduleStatePresentation() {
    if (refreshPosted_ || presentationHeld_)
        return;
    if (lastRedraw_ && setup_.presentationGap > Duration::zero()) {
        // A clock set back waits no longer than the gap.
        const Duration since = setup_.clock() - *lastRedraw_;
        if (since >= Duration::zero() && since < setup_.presentationGap) {
            presentationHeld_ = true;
            presentationHold_ =
                queue_.postAfter(setup_.presentationGap - since, [this, alive = std::weak_ptr<bool>(alive_)] {
                    const auto held = alive.lock();
                    if (!held || !*held)
                        return;
                    presentationHeld_ = false;
                    redraw();
                });
            return;
        }
    }
    scheduleRefresh();
}

void QmlPanelView::scheduleRefresh() {
    // What the user does (a hover, a click, the pill's own steps) is drawn in the next turn, held changes of
    // the state with it: the redraw presents everything.
    if (refreshPosted_)
        return;
    refreshPosted_ = true;
    queue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (!held || !*held)
            return;
        redraw();
    });
}

void QmlPanelView::refresh() {
    presentEveryCard();
    redraw();
}

void QmlPanelView::redraw() {
    refreshPosted_ = false;
    const TimePoint now = setup_.clock();
    // This redraw presents whatever a held one was to.
    if (std::exchange(presentationHeld_, false))
        presentationHold_.cancel();
    lastRedraw_ = now;
    redrawing_ = true;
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
    PanelComposition next = PanelCompositionRules::compose(state_, state_, state_, settings_, facts);
    const bool leaves = composition_.expanded && (!next.expanded || next.content != composition_.content ||
                                                  next.contentSessionId != composition_.contentSessionId);
    // A prompt card that went on its own (answered) was pictured as it went; by now it is drawn no more.
    if (leaves && !cardLeft_)
        Q_EMIT surfaceLeaving();
    cardLeft_ = false;
    composition_ = std::move(next);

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
    in.sessionsEmpty = PanelCompositionRules::drawsNoCard(state_); // only hidden cards: as none
    in.activeSessionCount = static_cast<int>(state_.activeSessionCount());
    in.surfaceCollapsed = state_.surface().kind() == ZidizeSurface::Kind::collapsed;
    in.status = state_.status();
    in.textWidth = VidavFontBook::pillTextWidth;
    panelWidth_ = ZidizeWidth::panelWidth(in, pill);

    composeWingsAndStatus(pill, now);
    composeIdleBar();
    composeEcho(now);
    followList();
    // The rows' staleness and reset phrases follow the clock as well as the meters.
    composeMeterRows(now);
    presentCards(now);
    followOpenClock();
    redrawing_ = false;
    Q_EMIT changed();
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
                redraw();
        });
}

void QmlPanelView::followOpenClock() {
    // The open panel's cards and usage rows say how long ago things were; collapsed, nothing here does.
    const bool shows = state_.surface().kind() != ZidizeSurface::Kind::collapsed && !state_.cards().empty();
    if (!shows) {
        openClock_.cancel();
        openClockArmed_ = false;
        return;
    }
    if (openClockArmed_)
        return;
    openClockArmed_ = true;
    openClock_ = queue_.postAfter(openClockInterval, [this, alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (!held || !*held)
            return;
        openClockArmed_ = false;
        refresh();
    });
}

void QmlPanelView::followQuietHoursTurn(TimePoint now) {
    // Nothing else wakes the panel at rest, so the moon's own edge does, and only while quiet hours are on.
    // Local minutes fall on whole minutes of the epoch but in a few zones, which this reads a little late.
    const auto until = CompactWings::untilQuietHoursTurn(settings_, CompactWings::localMinuteOfDay(now),
                                                         now.time_since_epoch() % std::chrono::minutes(1));
    const std::optional<TimePoint> turn = until ? std::optional(now + *until) : std::nullopt;
    if (turn == quietHoursTurnAt_)
        return;
    quietHoursTurnAt_ = turn;
    quietHoursTurn_.cancel();
    if (turn)
        quietHoursTurn_ = queue_.postAfter(*until, [this, alive = std::weak_ptr<bool>(alive_)] {
            const auto held = alive.lock();
            if (!held || !*held)
                return;
            quietHoursTurnAt_.reset();
            redraw();
        });
}

void QmlPanelView::composeWingsAndStatus(const PillDisplay& pill, TimePoint now) {
    const auto firstDrawable = state_.firstDrawableSessionKey();
    const SessionSnapshot* display = CompactWings::displaySession(state_, state_, firstDrawable);
    const auto displayKey = CompactWings::displaySessionKey(state_, state_, firstDrawable);
    followDisplayTool(display);

    writing_ = CompactWings::isWriting(display);
    needsYouText_ = pill.tone == PillTone::needsYou && pill.text ? qs(*pill.text) : QString();
    const std::string mascotMode = settings_.string("zidizeMascotMode").value_or("atRest");
    creatureIdentity_ = qs(CompactWings::creatureIdentity(state_, displayKey, mascotMode, cast()));
    mascotSource_ = creatureIdentity_ == "idle" ? QStringLiteral("claude")
                    : display                   ? qs(display->source)
                                                : qs(state_.primarySource());
    wingMascot_ =
        mascotInputsMap(display, false, CompactWings::creatureSessionKey(state_, displayKey, mascotMode));
    quietHours_ = CompactWings::inQuietHours(settings_, CompactWings::localMinuteOfDay(now));
    followQuietHoursTurn(now);

    const bool showToolStatus = settings_.boolean("showToolStatus").value_or(true);
    const L10nPanelStrings strings;
    countText_ = QString::number(state_.totalSessionCount());
    countSecondary_ = CompactWings::countIsSecondary(&pill);
    countAccessibleName_ =
        qs(CompactWings::countAccessibilityLabel(&pill, state_.totalSessionCount(), showToolStatus, strings));

    // The middle status.
    const auto candidate = CompactWings::candidateSessionKey(state_, state_, firstDrawable);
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
    const bool withCards = state_.hooksUnreachable() && !PanelCompositionRules::drawsNoCard(state_);
    hooksNotice_ = withCards ? qs(l10n_["idle_hooks_unreachable"]) : QString();
    hooksNoticeDetail_ = withCards ? qs(l10n_["idle_hooks_unreachable_tooltip"]) : QString();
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
    const std::vector<AccountMeter>& meters = state_.accountMeters();
    const L10nPanelStrings strings;
    const auto layout =
        HeaderUsageEcho::layout(meters, settings_.boolean("showUsageStats").value_or(true), now, strings);
    if (!layout)
        return;
    const auto& d = layout->display;
    echo_.insert("provider", d.provider == MeterProvider::codex ? "codex" : "claude");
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
    echo_.insert("spoken", qs(layout->spoken));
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

void QmlPanelView::followHover(const std::function<void()>& report) {
    // Qt Quick hands a resting pointer's hover over again at every frame while anything on screen moves (the
    // mascots): only a report that changed what the view reads of the hover redraws it. What the hover
    // changes in the state comes back as the state's own change.
    const auto before = std::pair(hover_->hoverPhase(), hover_->idleHovered());
    report();
    if (std::pair(hover_->hoverPhase(), hover_->idleHovered()) != before)
        scheduleRefresh();
}

void QmlPanelView::hoverMoved(double y) {
    followHover([this, y] { hover_->hoverMoved(y); });
}

void QmlPanelView::hoverEnded() {
    followHover([this] { hover_->hoverEnded(); });
}

void QmlPanelView::windowExit() {
    followHover([this] { hover_->windowExit(); });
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
