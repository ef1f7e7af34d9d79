// The panel view's model for PanelView.qml: what the composition, the wings, the idle bar, the echo and the
// session rows decide for the application state as it is now, refreshed once per main-queue turn after the
// state changes, and the buttons' and the pointer's way back into the settings, the state and the hover
// machine. It decides nothing itself. It is the one view that builds every part of the panel, and holds the
// state's roles as their sum because it hands each of them on: all five to every session card it makes, four
// to the prompt plates and the session list, the cards read and the arrangement to the hover machine.
#pragma once

#include "Vidav/AppState/PanelState.h"
#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/CompactWings.h"
#include "Vidav/Panel/NotchHoverMachine.h"
#include "Vidav/Panel/NotchIconButton.h"
#include "Vidav/Panel/NotchPanelViewState.h"
#include "Vidav/Panel/PanelComposition.h"
#include "Vidav/Panel/PanelScreen.h"
#include "Vidav/Panel/PanelTooltipCenter.h"
#include "Vidav/SessionList/SessionListController.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class ConversationPreviewCenter;
class CreatureCast;
class L10n;
class PanelHost;
class QmlListDrag;
class QmlPanelTooltips;
class JumpPresenter;
class QmlPromptCards;
class QuestionBarStates;
class QmlConversationWells;
class QmlSessionCard;
class QmlSessionListRows;
class QmlSessionListActions;
class QmlChipRow;

class QmlPanelView final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelViewModel)
    QML_UNCREATABLE("The panel window builds its view's model")

    // The screen the view was built for.
    Q_PROPERTY(double notchHeight READ notchHeight CONSTANT)
    Q_PROPERTY(bool hasNotch READ hasNotch CONSTANT)
    Q_PROPERTY(QObject* tooltips READ tooltips CONSTANT)
    /// The approval or question card the plate shows (PromptCardView's model).
    Q_PROPERTY(QObject* promptCards READ promptCards CONSTANT)

    // The composition.
    Q_PROPERTY(bool showBar READ showBar NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(QString band READ band NOTIFY changed)
    Q_PROPERTY(QString middle READ middle NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString contentSessionId READ contentSessionId NOTIFY changed)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY changed)
    Q_PROPERTY(double scaledNotchWidth READ scaledNotchWidth NOTIFY changed)
    Q_PROPERTY(double mascotSize READ mascotSize NOTIFY changed)
    Q_PROPERTY(double topExtension READ topExtension NOTIFY changed)
    Q_PROPERTY(double bottomRadius READ bottomRadius NOTIFY changed)
    Q_PROPERTY(double minHeight READ minHeight NOTIFY changed)
    Q_PROPERTY(bool gradientFill READ gradientFill NOTIFY changed)
    Q_PROPERTY(bool glow READ glow NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(bool divider READ divider NOTIFY changed)
    Q_PROPERTY(QString surfaceAnimation READ surfaceAnimation NOTIFY changed)
    Q_PROPERTY(QString hoverPhase READ hoverPhase NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    /// The animation gate lets the panel's decorations run: the displays awake, the screen unlocked, no
    /// screen saver, the panel shown.
    Q_PROPERTY(bool decorationsAwake READ decorationsAwake NOTIFY changed)
    Q_PROPERTY(double curtainOffset READ curtainOffset NOTIFY changed)
    Q_PROPERTY(double curtainOpacity READ curtainOpacity NOTIFY changed)

    // The wings and the middle status.
    Q_PROPERTY(bool writing READ writing NOTIFY changed)
    Q_PROPERTY(QString needsYouText READ needsYouText NOTIFY changed)
    Q_PROPERTY(QString creatureIdentity READ creatureIdentity NOTIFY changed)
    Q_PROPERTY(QString mascotSource READ mascotSource NOTIFY changed)
    /// The left wing's mascot inputs from the session it shows: {status, overlay, sessionKey, projectKey,
    /// paneKey}; no session key while the wing shows the idle creature.
    Q_PROPERTY(QVariantMap wingMascot READ wingMascot NOTIFY changed)
    Q_PROPERTY(bool quietHours READ quietHours NOTIFY changed)
    Q_PROPERTY(QString quietHoursText READ quietHoursText NOTIFY changed)
    Q_PROPERTY(bool glanceCompletion READ glanceCompletion NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool countSecondary READ countSecondary NOTIFY changed)
    Q_PROPERTY(QString countAccessibleName READ countAccessibleName NOTIFY changed)
    Q_PROPERTY(bool showToolStatus READ showToolStatus NOTIFY changed)
    Q_PROPERTY(QString statusName READ statusName NOTIFY changed)
    Q_PROPERTY(QString statusTool READ statusTool NOTIFY changed)
    Q_PROPERTY(QString statusToolFull READ statusToolFull NOTIFY changed)
    Q_PROPERTY(QString statusDescription READ statusDescription NOTIFY changed)
    Q_PROPERTY(bool thinking READ thinking NOTIFY changed)
    Q_PROPERTY(QString thinkingText READ thinkingText NOTIFY changed)

    // The idle bar and the buttons: a list of {icon, tooltip, accessibleName}, pressed by index.
    Q_PROPERTY(bool idleHovered READ idleHovered NOTIFY changed)
    Q_PROPERTY(QString idleReason READ idleReason NOTIFY changed)
    Q_PROPERTY(QString idleReasonTooltip READ idleReasonTooltip NOTIFY changed)
    /// Hooks cannot reach this instance while it holds cards (restored ones, say), so no idle bar says it:
    /// the list's head does. Empty when hooks reach it or no card is drawn.
    Q_PROPERTY(QString hooksNotice READ hooksNotice NOTIFY changed)
    Q_PROPERTY(QString hooksNoticeDetail READ hooksNoticeDetail NOTIFY changed)
    Q_PROPERTY(double idleMascotOpacity READ idleMascotOpacity NOTIFY changed)
    Q_PROPERTY(double idleGapMinimum READ idleGapMinimum NOTIFY changed)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)
    // The expanded header's focus-lens switch ("panelFocusLens").
    Q_PROPERTY(bool focusLens READ focusLens NOTIFY changed)

    // The header usage echo.
    Q_PROPERTY(bool echoShown READ echoShown NOTIFY changed)
    Q_PROPERTY(QVariantMap echo READ echo NOTIFY changed)

    // The session list's rows (`QmlSessionListRows`): heads, cards, collapse rows, the focus residue line and
    // the expand link, while the plate shows the list or a completion card; empty otherwise.
    Q_PROPERTY(QAbstractItemModel* listRows READ listRows CONSTANT)
    /// The needs-you zone's cards while they scroll inside the plate's own box (rows the list leaves out).
    Q_PROPERTY(QAbstractItemModel* zoneRows READ zoneRows CONSTANT)
    /// Under the list: the archive's undo strip, the usage-bridge offer and the account meters' rows (one map
    /// of display values per row).
    Q_PROPERTY(bool undoStrip READ undoStrip NOTIFY changed)
    Q_PROPERTY(bool usageOffer READ usageOffer NOTIFY changed)
    Q_PROPERTY(QVariantList meterRows READ meterRows NOTIFY changed)
    /// The tallest the list may grow before it scrolls.
    Q_PROPERTY(double listHeight READ listHeight NOTIFY changed)
    /// What the list's heads, collapse rows and expand link do (`SessionListActions`).
    Q_PROPERTY(QObject* listActions READ listActions CONSTANT)
    /// The list's card and group drags (`SessionListDrag`).
    Q_PROPERTY(QObject* listDrag READ listDrag CONSTANT)
    /// The chip row at the top of the open list (`ChipRowModel`).
    Q_PROPERTY(QObject* chipRow READ chipRow CONSTANT)
    /// The conversation wells the cards open (`ConversationWells`).
    Q_PROPERTY(QObject* wells READ wells CONSTANT)
    /// What the view's mascots cast through (`mascotFigure`) when it has a cast of its own; else null, and
    /// they cast through the process's `MascotStage`.
    Q_PROPERTY(QObject* mascotCaster READ mascotCaster CONSTANT)

public:
    struct Setup {
        bool hasNotch = false;
        double notchHeight = 0;
        /// On a screen without a notch, the nominal notch width.
        double notchW = 0;
        double screenWidth = 0;
        /// The window that hosts the view, asked whether the pointer is over it; may be null.
        PanelHost* panelHost = nullptr;
        /// The settings and quit buttons' actions, which outlive the view; none: the buttons do nothing.
        PanelButtonActions* actions = nullptr;
        std::function<bool()> reduceMotion;
        VidavClock clock = VidavClock::system();
        /// The prompt plates' jump (none without it), the question plate's state kept across screen builds
        /// (a private one without it) and where the plate's jump checks probe the terminals.
        JumpPresenter* jumps = nullptr;
        std::shared_ptr<QuestionBarStates> questionStates;
        std::function<void(std::function<bool()> probe, std::function<void(bool)> done)> runProbe;
        /// The animation gate, which outlives the view; without one the decorations count as awake.
        MascotAnimationGate* animationGate = nullptr;
        /// The cast the view's mascots are seated from, which outlives the view; none: the process's. A
        /// view over a state of its own (the settings' miniature over sample sessions) gives its own, so
        /// that its samples take no seat in the user's books.
        CreatureCast* cast = nullptr;
        /// The least time from one presentation to the next while changes come faster (hook events pouring
        /// in): what comes meanwhile is presented together when the time is up. None: every change is
        /// presented in the next turn.
        Duration presentationGap = Duration::zero();
    };

    /// The screen facts of `screen`: the top band's height by the settings, and the nominal notch width.
    static Setup screenFacts(const PanelScreen& screen, const std::optional<PanelScreen>& mainScreen);

    /// `wells`: the application's one conversation-well centre, which the view's hover machine tells when the
    /// pointer leaves the zidize; it outlives the view.
    QmlPanelView(PanelState& state, MainQueue& queue, SettingsBackend& settings, const L10n& l10n,
                 ConversationPreviewCenter& wells, Setup setup, QObject* parent = nullptr);
    ~QmlPanelView() override;

    double notchHeight() const { return setup_.notchHeight; }
    bool hasNotch() const { return setup_.hasNotch; }
    QObject* tooltips() const;
    QObject* promptCards() const;

    bool showBar() const { return composition_.showBar; }
    bool expanded() const { return composition_.expanded; }
    QString band() const;
    QString middle() const;
    QString content() const;
    QString contentSessionId() const;
    double panelWidth() const { return panelWidth_; }
    double scaledNotchWidth() const { return composition_.scaledNotchWidth; }
    double mascotSize() const { return composition_.mascotSize; }
    double topExtension() const { return composition_.topExtension; }
    double bottomRadius() const { return composition_.bottomRadius; }
    double minHeight() const { return composition_.minHeight; }
    bool gradientFill() const { return composition_.fill == PanelComposition::Fill::gradient; }
    bool glow() const { return composition_.glow; }
    double scale() const { return composition_.scale; }
    bool divider() const { return composition_.divider; }
    QString surfaceAnimation() const;
    QString hoverPhase() const;
    bool reduceMotion() const { return reduceMotion_; }
    bool decorationsAwake() const {
        return setup_.animationGate == nullptr ||
               (setup_.animationGate->isAwake() && setup_.animationGate->isPanelVisible());
    }
    double curtainOffset() const { return viewState_->curtainOffset(); }
    double curtainOpacity() const { return viewState_->curtainOpacity(); }

    bool writing() const { return writing_; }
    QString needsYouText() const { return needsYouText_; }
    QString creatureIdentity() const { return creatureIdentity_; }
    /// The agent whose creature the left wing shows: the display session's, else the primary source.
    QString mascotSource() const { return mascotSource_; }
    QVariantMap wingMascot() const { return wingMascot_; }
    bool quietHours() const { return quietHours_; }
    QString quietHoursText() const;
    bool glanceCompletion() const;
    QString countText() const { return countText_; }
    bool countSecondary() const { return countSecondary_; }
    QString countAccessibleName() const { return countAccessibleName_; }
    bool showToolStatus() const { return viewState_->displayedToolStatus(); }
    QString statusName() const { return statusName_; }
    QString statusTool() const { return statusTool_; }
    QString statusToolFull() const { return statusToolFull_; }
    QString statusDescription() const { return statusDescription_; }
    bool thinking() const { return thinking_; }
    QString thinkingText() const;

    bool idleHovered() const { return hover_->idleHovered(); }
    QString idleReason() const { return idleReason_; }
    QString idleReasonTooltip() const { return idleReasonTooltip_; }
    QString hooksNotice() const { return hooksNotice_; }
    QString hooksNoticeDetail() const { return hooksNoticeDetail_; }
    double idleMascotOpacity() const { return idleMascotOpacity_; }
    double idleGapMinimum() const { return idleGapMinimum_; }
    QVariantList buttons() const { return buttons_; }
    bool focusLens() const;

    bool echoShown() const { return !echo_.isEmpty(); }
    QVariantMap echo() const { return echo_; }

    QAbstractItemModel* listRows() const;
    QAbstractItemModel* zoneRows() const;
    bool undoStrip() const { return list_->frame().undoStrip; }
    bool usageOffer() const { return list_->frame().usageOffer; }
    QVariantList meterRows() const { return meterRows_; }
    double listHeight() const;
    QObject* listActions() const;
    QObject* listDrag() const;
    QObject* chipRow() const;
    /// The list's controller, which the rows come from.
    const SessionListController& list() const { return *list_; }
    QObject* wells() const;
    QObject* mascotCaster() { return setup_.cast != nullptr ? this : nullptr; }
    /// `MascotStage.figure` over the view's own cast.
    Q_INVOKABLE QVariantMap mascotFigure(const QString& source, const QString& status,
                                         const QString& sessionKey, const QString& projectKey,
                                         const QString& paneKey, const QString& speciesOverride,
                                         bool forceOriginal, const QString& rodarSkinOverride);
    /// The card of a card row (`SessionCardModel`), made when a delegate first asks and kept while its row
    /// stands; null for a card that is not drawn. Only cards made this way are presented at each refresh.
    Q_INVOKABLE QObject* card(const QString& sessionId);
    /// A collapse row was clicked: its group's withheld cards show as well, or hide again.
    Q_INVOKABLE void toggleExpanded(const QString& label);

    /// The pointer is over the panel column at `y`, measured down from the column's top edge.
    Q_INVOKABLE void hoverMoved(double y);
    /// The pointer left the panel column.
    Q_INVOKABLE void hoverEnded();
    /// The hosting window saw the pointer leave.
    Q_INVOKABLE void windowExit();
    /// The button at `index` of `buttons` was clicked.
    Q_INVOKABLE void pressButton(int index);
    Q_INVOKABLE void toggleFocusLens();

    /// Recomputes everything now and presents every card; the state's changes redraw what they reach on the
    /// next turn by themselves.
    void refresh();

Q_SIGNALS:
    void changed();
    /// The plate's surface is about to go (the plate closing, or another surface taking its place): emitted
    /// before anything it draws changes, so that the view can picture it as it is and play it out.
    void surfaceLeaving();

private:
    /// The setup's cast, else the process's.
    CreatureCast& cast() const;
    void scheduleRefresh();
    /// For a change of the state: waits out the presentation gap from the last redraw.
    void scheduleStatePresentation();
    /// Recomputes the composition and presents the cards that are due.
    void redraw();
    /// Runs a pointer report through the hover machine; redraws only when the hover it shows moved.
    void followHover(const std::function<void()>& report);
    void followPill(const PillDisplay& pill);
    void followToolStatusSetting();
    void followDisplayTool(const SessionSnapshot* display);
    /// Keeps the open panel's elapsed times fresh while it is open and has cards; stopped otherwise.
    void followOpenClock();
    /// Arms a refresh for the next start or end of quiet hours while they are on.
    void followQuietHoursTurn(TimePoint now);
    void composeWingsAndStatus(const PillDisplay& pill, TimePoint now);
    void composeIdleBar();
    void composeEcho(TimePoint now);
    void followList();
    void showListRows();
    /// Puts `rows` in the list's and the zone's models and lets go the cards of rows that went; on screen the
    /// cards and meter rows are presented with them.
    void showRows(const std::vector<ListRow>& rows);
    /// While the list is off screen: a card the state names that its rows do not hold has its row built out
    /// of sight ahead of the next appearance, so that the opening frame only shows it.
    void noteCardsForRowsAhead(const CardChanges& changed);
    void armRowsAhead();
    /// One step of building ahead: the rows the whole list would draw now, with at most `rowsAheadPerStep` of
    /// the cards they do not hold yet among its first `rowsAheadFirstCards`; another step follows while any
    /// of those is left out.
    void buildRowsAhead();
    /// The frame the rows show: the list's own while it is on screen, else the one it last drew.
    const SessionListFrame& shownFrame() const;
    void composeMeterRows(TimePoint now);
    /// Takes in what the state's delivery says changed, for the next refresh.
    void noteChanges(const PanelChangeSet& changes);
    /// The next refresh presents every card made for a delegate, not only those whose inputs changed.
    void presentEveryCard() { presentEveryCard_ = true; }
    /// Presents the cards made for a delegate whose record, inputs, settings or clock changed since they were
    /// last presented (every one of them after `presentEveryCard`), or only `only` among them.
    void presentCards(TimePoint now, const std::string* only = nullptr);

    PanelState& state_;
    MainQueue& queue_;
    SettingsBackend& settings_;
    const L10n& l10n_;
    Setup setup_;
    /// The window as the hover machine holds it: weakly, owned here for as long as this view lives.
    std::shared_ptr<const PanelHost> host_;
    std::unique_ptr<PanelTooltipCenter> tooltipCenter_;
    std::unique_ptr<QmlPanelTooltips> qmlTooltips_;
    std::unique_ptr<QmlPromptCards> promptCards_;
    std::unique_ptr<NotchHoverMachine> hover_;
    std::unique_ptr<NotchPanelViewState> viewState_;
    PanelState::ObserverId observer_ = 0;
    L10n::ObserverID languageObserver_ = 0;
    std::vector<SettingsBackend::KeyObserverID> settingObservers_;
    /// Posted refreshes check this, so none outlives the view.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool refreshPosted_ = false;
    /// The prompt card shown left the plate since the last redraw, and its way out is playing.
    bool cardLeft_ = false;
    /// A presentation waits out the gap from the last (`Setup::presentationGap`).
    bool presentationHeld_ = false;
    CancelHandle presentationHold_;
    std::optional<TimePoint> lastRedraw_;
    /// Inside `redraw`: what the pill's view state tells there is read by the same redraw.
    bool redrawing_ = false;
    /// The state changed since the list last ran: the list runs in the next presentation.
    bool listOwed_ = false;
    CancelHandle lingerRefresh_;
    /// The open panel's elapsed times are redrawn this often: a card's changes once a minute at most, and
    /// the cards on screen change at different seconds.
    static constexpr Duration openClockInterval = std::chrono::seconds(30);
    CancelHandle openClock_;
    bool openClockArmed_ = false;
    /// The refresh at the next start or end of quiet hours, and when it falls.
    CancelHandle quietHoursTurn_;
    std::optional<TimePoint> quietHoursTurnAt_;

    // What the last refresh saw, for the handlers that run on changes only.
    std::optional<bool> lastNeedsYou_;
    std::optional<std::optional<std::string>> lastPillText_;
    std::optional<bool> lastShowToolStatus_;
    std::optional<std::optional<std::string>> lastDisplayTool_;
    std::optional<std::string> lastRotatingId_;
    std::optional<std::string> shownDescription_;
    CompactWings::ToolLinger toolLinger_;

    PanelComposition composition_;
    double panelWidth_ = 0;
    bool reduceMotion_ = false;
    int animationGateObserver_ = 0;
    bool writing_ = false;
    QString needsYouText_;
    QString creatureIdentity_;
    QString mascotSource_;
    QVariantMap wingMascot_;
    bool quietHours_ = false;
    QString countText_;
    bool countSecondary_ = false;
    QString countAccessibleName_;
    QString statusName_;
    QString statusTool_;
    QString statusToolFull_;
    QString statusDescription_;
    bool thinking_ = false;
    QString idleReason_;
    QString idleReasonTooltip_;
    QString hooksNotice_;
    QString hooksNoticeDetail_;
    double idleMascotOpacity_ = 0.5;
    double idleGapMinimum_ = 0;
    std::vector<NotchIconButton> buttonActions_;
    QVariantList buttons_;
    QVariantMap echo_;

    std::unique_ptr<QmlSessionListRows> listRows_;
    std::unique_ptr<QmlSessionListRows> zoneRows_;
    QVariantList meterRows_;
    std::unique_ptr<SessionListController> list_;
    std::unique_ptr<QmlSessionListActions> listActions_;
    std::unique_ptr<QmlListDrag> listDrag_;
    std::unique_ptr<QmlChipRow> chipRow_;
    /// Whether the list is on screen, and for which completion card.
    std::optional<std::optional<std::string>> listMode_;
    /// While the list is off screen: what it last drew, which its rows and cards still show out of sight,
    /// and whether the rows are yet to follow its next appearance.
    SessionListFrame keptFrame_;
    bool rowsKept_ = false;
    /// Building rows ahead: a step waits this long after what asked for it, so that a burst of arrivals is
    /// taken in together and each step's delegates are made in a frame of their own; it adds this many
    /// cards' rows (the list makes delegates only for the rows in its view). A card's delegate takes about
    /// 10 ms to make in a Release build: one a step keeps the collapsed bar's frames, which may be moving as
    /// the sessions arrive, within their 16 ms.
    static constexpr Duration rowsAheadPace = std::chrono::milliseconds(120);
    static constexpr std::size_t rowsAheadPerStep = 1;
    /// Only the list's first cards are built ahead: it comes back at its top, and makes delegates only for
    /// the rows in its view and a little beyond, so a card further down would cost a step for no delegate (a
    /// thousand arrivals would keep the closed panel busy for two minutes).
    static constexpr std::size_t rowsAheadFirstCards = 12;
    CancelHandle rowsAhead_;
    bool rowsAheadArmed_ = false;
    /// The cards already looked at since the list left, so that a card the list does not draw (hidden,
    /// filtered) asks for one step and not one at each of its changes.
    std::set<std::string> rowsAheadSeen_;
    /// The cards the delegates asked for, by session id.
    std::map<std::string, std::unique_ptr<QmlSessionCard>> cards_;
    /// What each of them was last presented with: a card whose record and inputs are as they were, under the
    /// same settings and clock, is not presented again.
    std::map<std::string, CardInputs> presentedInputs_;
    std::optional<CardSettings> presentedSettings_;
    /// The cards the state named as changed since the last presentation, and whether every card is due.
    CardChanges changedCards_;
    bool presentEveryCard_ = true;
    ConversationPreviewCenter& wellCenter_;
    std::unique_ptr<QmlConversationWells> wells_;
};

} // namespace vidav
