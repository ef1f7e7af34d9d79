#include "QmlSessionCard.h"

#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/CardControls/SessionCardActions.h"
#include "Vidav/CardControls/SessionCardClick.h"
#include "Vidav/Creatures/CreatureKeys.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Card/QmlCardLines.h"
#include "Vidav/Qt/Card/QmlInlinePermission.h"
#include "Vidav/Qt/Card/QmlManualDoneTick.h"
#include "Vidav/Qt/Card/QmlRenamePopover.h"
#include "Vidav/Qt/Card/SessionCardAccessible.h"
#include "Vidav/Qt/CardControls/QmlContextMenuSource.h"
#include "Vidav/Qt/CardControls/QmlSessionCardActions.h"
#include "Vidav/Qt/ClaudeCensus/QmlClaudeAgentListCaption.h"
#include "Vidav/Qt/Creatures/MascotInputsMap.h"
#include "Vidav/Qt/Jump/QmlJumpFailureBanner.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/SessionList/SessionRest.h"

#include <QColor>
#include <QVariantList>

#include <algorithm>

namespace vidav {

namespace {

QColor sessionCardColor(const ThemeColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QString sessionCardText(const std::string& text) {
    return QString::fromStdString(text);
}

QString sessionCardOptional(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

QString chipKindName(CardChip::Kind kind) {
    switch (kind) {
    case CardChip::Kind::priorityMark:
        return "priorityMark";
    case CardChip::Kind::virarePresence:
        return "virarePresence";
    case CardChip::Kind::virareModel:
        return "virareModel";
    case CardChip::Kind::modelGap:
        return "modelGap";
    case CardChip::Kind::model:
        return "model";
    case CardChip::Kind::virareWaiting:
        return "virareWaiting";
    case CardChip::Kind::remoteHost:
        return "remoteHost";
    case CardChip::Kind::interrupted:
        return "interrupted";
    case CardChip::Kind::yolo:
        return "yolo";
    case CardChip::Kind::clock:
        return "clock";
    case CardChip::Kind::terminalBadge:
        return "terminalBadge";
    }
    return {};
}

QVariantList cellList(const std::vector<CardStripCellView>& cells) {
    QVariantList list;
    for (const auto& cell : cells)
        list.append(QVariantMap{{"id", sessionCardText(cell.id)},
                                {"background", cell.background},
                                {"live", cell.live},
                                {"tooltip", sessionCardText(cell.tooltip)}});
    return list;
}

QVariantMap cardMap(const CardPresentation& card, const CardSettings& settings) {
    const CardFrame& f = card.frame;
    const CardIdentity& id = card.identity;
    QVariantMap frame{{"askRow", f.askRow},
                      {"virare", f.virare},
                      {"raised", f.raised},
                      {"paddingHorizontal", f.paddingHorizontal},
                      {"paddingTop", f.paddingTop},
                      {"paddingBottom", f.paddingBottom},
                      {"outerHorizontal", f.outerHorizontal},
                      {"edge", sessionCardColor(f.edge)},
                      {"edgeOpacity", f.edgeOpacity},
                      {"stageColumnWidth", f.stageColumnWidth},
                      {"stageWidth", f.stageWidth},
                      {"stageHeight", f.stageHeight},
                      {"mascotSize", f.mascotSize},
                      {"niche", f.nicheFill.has_value()},
                      {"nicheFill", sessionCardColor(f.nicheFill.value_or(ThemeColor{}))},
                      {"footLightOpacity", f.footLightOpacity}};
    QVariantMap identity{{"askRowForm", id.askRowForm},
                         {"title", sessionCardText(id.title)},
                         {"titleSpoken", sessionCardText(id.titleSpoken)},
                         {"projectColor", sessionCardColor(id.projectColor)},
                         {"active", id.active},
                         {"restRingInk", sessionCardColor(id.restRingInk)},
                         {"disclosure", id.disclosure},
                         {"stateWord", id.stateWord.has_value()},
                         {"stateWordText", sessionCardText(id.stateWordText)},
                         {"stateWordSpoken", sessionCardText(id.stateWordSpoken)},
                         {"stateWordColor", sessionCardColor(id.stateWordColor)},
                         {"priorityMarkBeforeWord", id.priorityMarkBeforeWord},
                         {"gitBranch", sessionCardOptional(id.gitBranch)},
                         {"sessionLabel", sessionCardOptional(id.sessionLabel)},
                         {"shortId", sessionCardOptional(id.shortId)},
                         {"slug", sessionCardText(id.slug)},
                         {"swatch", sessionCardColor(id.swatch)},
                         {"slugSpoken", sessionCardText(id.slugSpoken)},
                         {"askSessionName", sessionCardOptional(id.askSessionName)}};
    QVariantList meta;
    for (const auto& chip : card.metaRun)
        meta.append(QVariantMap{{"kind", chipKindName(chip.kind)},
                                {"text", sessionCardText(chip.text)},
                                {"tabular", chip.tabular},
                                {"color", sessionCardColor(chip.color)},
                                {"systemImage", sessionCardText(chip.systemImage)},
                                {"sunburst", chip.sunburst},
                                {"brandSource", sessionCardText(chip.brandSource)},
                                {"spokenLabel", sessionCardText(chip.spokenLabel)},
                                {"semibold", chip.semibold},
                                {"fillOpacity", chip.fillOpacity},
                                {"tooltip", sessionCardText(chip.tooltip)},
                                {"elideMiddle", chip.elideMiddle},
                                {"maxWidth", chip.maxWidth}});
    const CardControls& c = card.controls;
    QVariantMap controls{
        {"onTitleRow", c.onTitleRow},   {"dismissSeat", c.dismissSeat}, {"priorityAndPin", c.priorityAndPin},
        {"pinReserved", c.pinReserved}, {"pinned", c.pinned},           {"parked", c.parked},
        {"spacing", c.spacing}};
    QStringList rows;
    for (const CardRow row : card.rows)
        rows.append(
            QString::fromUtf8(cardRowName(row).data(), static_cast<qsizetype>(cardRowName(row).size())));
    const CardConversationLines& lines = card.conversation;
    QVariantMap conversation{{"hasMessage", lines.message.has_value()},
                             {"text", lines.message ? sessionCardText(lines.message->text) : QString()},
                             {"isUser", lines.message && lines.message->isUser},
                             {"thinking", lines.thinking},
                             {"activity", sessionCardOptional(lines.activity)}};
    QVariantList strip;
    for (const auto& row : card.dotStrip)
        strip.append(QVariant(cellList(row)));
    QStringList subrail;
    for (const auto& line : card.subrailLines)
        subrail.append(sessionCardText(line));
    QVariantList actions;
    for (const auto& action : card.accessibilityActions)
        actions.append(
            QVariantMap{{"name", sessionCardText(action.name)}, {"label", sessionCardText(action.label)}});
    const char* slot = card.accountSlot == AccountTagSlot::underCreature ? "underCreature"
                       : card.accountSlot == AccountTagSlot::besideWell  ? "besideWell"
                                                                         : "none";
    return {{"source", sessionCardText(card.source)},
            {"frame", frame},
            {"identity", identity},
            {"metaRun", meta},
            {"controls", controls},
            {"rows", rows},
            {"conversation", conversation},
            {"lastPrompt", sessionCardOptional(card.lastPrompt)},
            {"virareFolderDoor", sessionCardOptional(card.virareFolderDoor)},
            {"badgeRemote", card.badgeRemote},
            {"badgeTerminalName", sessionCardText(card.badgeTerminalName)},
            {"badgeBundleId", sessionCardText(card.badgeBundleId)},
            {"dotStrip", strip},
            {"subagentRowCells", cellList(card.subagentRowCells)},
            {"subrailLines", subrail},
            {"rail", card.rail},
            {"trailingReserve", card.trailingReserve},
            {"tickSeatEmpty", card.tickSeatEmpty},
            {"folderDoorCwd", sessionCardOptional(card.folderDoorCwd)},
            {"accountSlot", QString::fromLatin1(slot)},
            {"accountLocal", card.accountWords ? sessionCardText(card.accountWords->local) : QString()},
            {"accountDomain", card.accountWords ? sessionCardOptional(card.accountWords->domain) : QString()},
            {"accountSpoken", sessionCardText(card.accountSpoken)},
            {"conversationEligible", card.conversationEligible},
            {"conversationOpen", card.conversationOpen},
            {"buttonTrait", card.buttonTrait},
            {"accessibilityActions", actions},
            {"fontSize", settings.contentFontSize},
            {"mascotSpeed", settings.mascotSpeed}};
}

} // namespace

std::set<std::string> permissionSessionIds(const PanelPromptAnswers& prompts) {
    std::set<std::string> ids;
    for (const PermissionRequest& request : prompts.permissions())
        ids.insert(PanelPromptAnswers::requestSessionId(request.event()));
    return ids;
}

CardInputs cardInputsFromState(const PanelCardReads& reads, const PanelPromptAnswers& prompts,
                               const PanelArrangement& arrangement, const PanelJumps& jumps,
                               const std::string& sessionId, bool wellOpen,
                               const std::set<std::string>* askingIds) {
    CardInputs inputs;
    inputs.sessionId = sessionId;
    inputs.wellOpen = wellOpen;
    inputs.pinKey = arrangement.pinKey(sessionId);
    if (inputs.pinKey) {
        const auto& pins = arrangement.panelPins().pinnedSessions;
        inputs.isPinned = std::find(pins.begin(), pins.end(), *inputs.pinKey) != pins.end();
    }
    if (const auto pane = reads.sessionPaneNames().find(sessionId); pane != reads.sessionPaneNames().end())
        inputs.herdrPaneName = pane->second;
    if (const auto label = reads.sessionWorkspaceLabels().find(sessionId);
        label != reads.sessionWorkspaceLabels().end())
        inputs.workspaceLabel = label->second;
    inputs.accountWords = reads.accountTagWords(sessionId);
    inputs.canJump = jumps.canJumpFromNativeListCard(sessionId);
    inputs.inPermissionQueue =
        askingIds != nullptr
            ? askingIds->contains(sessionId)
            : std::any_of(prompts.permissions().begin(), prompts.permissions().end(),
                          [&](const PermissionRequest& request) {
                              return PanelPromptAnswers::requestSessionId(request.event()) == sessionId;
                          });
    inputs.hasJumpFailure = jumps.jumpFailures().contains(sessionId);
    inputs.codexQuestionAnsweredInPanel = prompts.codexCLIHasUsableQuestion(sessionId);
    return inputs;
}

QmlSessionCard::QmlSessionCard(Services services, std::string sessionId, QObject* parent)
    : QObject(parent), services_(std::move(services)), sessionId_(std::move(sessionId)),
      actions_(std::make_unique<QmlSessionCardActions>(
          SessionCardActions::Roles{services_.reads, services_.prompts, services_.cardActions,
                                    services_.arrangement, services_.jumpRecords},
          sessionId_, services_.defaults)),
      dwell_([this](bool entered) {
          services_.wells.hover(sessionId_, entered, presentation_.conversationEligible);
      }) {
    SessionCardAccessible::install();
    permission_ = std::make_unique<QmlInlinePermission>(services_.reads, services_.prompts, sessionId_,
                                                        services_.defaults);
    lines_ = std::make_unique<QmlCardLines>(services_.reads, services_.arrangement, sessionId_);
    agentListCaption_ = std::make_unique<QmlClaudeAgentListCaption>(services_.reads, sessionId_);
    tick_ = std::make_unique<QmlManualDoneTick>(services_.reads, services_.cardActions, sessionId_);
    rename_ = std::make_unique<QmlRenamePopover>(services_.reads, services_.cardActions,
                                                 services_.arrangement, sessionId_, services_.defaults);
    jumpFailure_ = std::make_unique<QmlJumpFailureBanner>(services_.reads, services_.jumpRecords, sessionId_,
                                                          settings_.contentFontSize);
    connect(jumpFailure_.get(), &QmlJumpFailureBanner::fadeEnded, this, &QmlSessionCard::jumpFailureFaded);
    if (services_.reduceMotion)
        tick_->setReduceMotion(services_.reduceMotion());
    click_ = std::make_unique<SessionCardClick>(
        services_.reads, services_.cardActions, services_.jumpRecords, sessionId_,
        [this](const SessionSnapshot& session, const std::string& id) {
            if (services_.jumps == nullptr || services_.queue == nullptr)
                return;
            if (!jump_) {
                auto sounds = services_.reads.soundManager();
                PlateJump::Services jumpServices{
                    *services_.queue,
                    services_.reads,
                    services_.arrangement,
                    services_.jumpRecords,
                    *services_.jumps,
                    *sounds,
                    services_.reads.terminalVisibility(),
                    services_.defaults,
                    services_.runProbe,
                    services_.reduceMotion,
                    [this] { SessionCardActions::collapseAfterJump(services_.arrangement); }};
                jump_ = std::make_unique<PlateJump>(std::move(jumpServices), [this](double offset) {
                    shakeOffset_ = offset;
                    Q_EMIT shakeOffsetChanged();
                });
            }
            jump_->click(session, id);
        },
        [this] {
            if (jump_)
                jump_->cancel();
        });
    // The accessible jump is the card's own click.
    connect(this, &QmlSessionCard::jumpRequested, this, [this] { click(); });
    SessionCardMenuCallbacks callbacks;
    auto* actions = actions_.get();
    callbacks.onRename = [this] { rename_->open(); };
    callbacks.onDismissNeedsYou = [actions] { actions->dismissNeedsYou(); };
    callbacks.onPark = [this] { services_.cardActions.parkSession(sessionId_); };
    callbacks.onUnpark = [this] { services_.cardActions.unparkSession(sessionId_); };
    callbacks.onMove = [this](SessionRestPhase phase) {
        services_.cardActions.moveSessionRest(sessionId_, phase);
    };
    callbacks.onTogglePin = [actions] { actions->togglePin(); };
    callbacks.onArchive = [actions] { actions->archive(); };
    callbacks.onBackToFolder = [this] {
        services_.arrangement.releaseCardHome(sessionId_, services_.defaults);
    };
    menu_.reset(QmlContextMenuSource::forCard(
        [this] {
            SessionCardMenuModel model;
            model.sessionId = sessionId_;
            const auto found = services_.reads.cards().find(sessionId_);
            if (found == services_.reads.cards().end())
                return model;
            const SessionSnapshot& session = found->second;
            model.projectKey = creatureProjectKey(session);
            model.paneKey = creaturePaneKey(session);
            model.source = session.source;
            model.sourceLabel = session.sourceLabel();
            model.canRename = true;
            model.needsYou = session.status == AgentActivity::needsInput;
            model.parked = session.parked;
            model.canPark = !session.parked;
            const bool sealed = presentation_.identity.stateWord == PanelTerm::done;
            if (!sealed && session.isAtRest())
                model.moveTargets = {presentation_.identity.stateWord == PanelTerm::pending
                                         ? SessionRestPhase::dormant
                                         : SessionRestPhase::pending};
            model.pinned = presentation_.controls.pinned;
            model.canPin = !presentation_.controls.pinReserved;
            model.canArchive = !model.needsYou;
            const auto key = services_.arrangement.pinKey(sessionId_);
            model.movedHome = key && services_.arrangement.panelCardHomes().home(*key).has_value();
            return model;
        },
        callbacks, services_.cast, services_.l10n, [clock = services_.clock] { return clock(); }));
    // The menu is a window of its own: while it shows, the pointer on it must not close the panel under it.
    menu_->setShownHandler([&arrangement = services_.arrangement](bool shown) {
        if (shown)
            arrangement.panelPopoverDidOpen(PanelPopover::contextMenu());
        else
            arrangement.panelPopoverDidClose(PanelPopover::contextMenu());
    });
}

QmlSessionCard::~QmlSessionCard() {
    // The click's check goes first: it may still hold the jump.
    click_.reset();
    jump_.reset();
}

QObject* QmlSessionCard::actions() const {
    return actions_.get();
}

QObject* QmlSessionCard::menu() const {
    return menu_.get();
}

QObject* QmlSessionCard::permission() const {
    return permission_.get();
}

QObject* QmlSessionCard::lines() const {
    return lines_.get();
}

QObject* QmlSessionCard::agentListCaption() const {
    return agentListCaption_.get();
}

QObject* QmlSessionCard::tick() const {
    return tick_.get();
}

QObject* QmlSessionCard::rename() const {
    return rename_.get();
}

QObject* QmlSessionCard::jumpFailure() const {
    return jumpFailure_.get();
}

bool QmlSessionCard::jumpFailureShowing() const {
    return jumpFailure_->showing();
}

void QmlSessionCard::click(bool groupDragActive, bool cardDropLatchRaised) {
    click_->click(groupDragActive, cardDropLatchRaised);
}

void QmlSessionCard::present(CardPresentation presentation, const CardSettings& settings) {
    const auto found = services_.reads.cards().find(sessionId_);
    QVariantMap mascot = mascotInputsMap(found != services_.reads.cards().end() ? &found->second : nullptr,
                                         presentation.identity.stateWord == PanelTerm::done, sessionId_);
    if (presented_ && presentation == presentation_ && settings == settings_ && mascot == mascot_)
        return;
    presented_ = true;
    mascot_ = std::move(mascot);
    presentation_ = std::move(presentation);
    settings_ = settings;
    tick_->setSealed(presentation_.identity.stateWord == PanelTerm::done);
    jumpFailure_->setFontSize(settings_.contentFontSize);
    if (services_.reduceMotion)
        tick_->setReduceMotion(services_.reduceMotion());
    card_ = cardMap(presentation_, settings_);
    card_.insert("mascot", mascot_);
    Q_EMIT cardChanged();
}

void QmlSessionCard::setDwellFrame(const QString& piece, const QRectF& frame) {
    const CardDwellZone::Rect rect{frame.x(), frame.y(), frame.width(), frame.height()};
    if (piece == "lane")
        dwell_.laneFrame = rect;
    else if (piece == "row")
        dwell_.rowFrame = rect;
    else if (piece == "run")
        dwell_.runFrame = rect;
    else if (piece == "well")
        dwell_.wellFrame = rect;
}

void QmlSessionCard::dwellMoved(double x, double y, bool groupDragActive) {
    dwell_.moved(x, y, settings_.conversationWellHover, groupDragActive, presentation_.conversationOpen,
                 settings_.conversationWellHeight);
}

void QmlSessionCard::dwellEnded() {
    dwell_.ended(settings_.conversationWellHover);
}

bool QmlSessionCard::performAccessibilityAction(const QString& name) {
    const std::string key = name.toStdString();
    const auto& offered = presentation_.accessibilityActions;
    if (std::none_of(offered.begin(), offered.end(), [&](const auto& action) { return action.name == key; }))
        return false;
    if (key == "jump_to_terminal") {
        Q_EMIT jumpRequested();
        return true;
    }
    return actions_->performAccessibilityAction(name);
}

QVariantList QmlSessionCard::accessibilityActions() const {
    return card_.value("accessibilityActions").toList();
}

} // namespace vidav
