// The herdr channel: the witness subscription and its rows joined to card keys, the workspace and tab labels,
// and the per-card herdr facts built from them (pane names, workspace labels, account hints, name inputs).
// It owns all of that state; it changes cards only through the card store and reaches the census and the
// stored names only through the links it is given. Main thread, but for the queues it starts.
#pragma once

#include "Vidav/AccountUsage/HerdrAccountHints.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/Herdr/HerdrCardNames.h"
#include "Vidav/Herdr/HerdrLabelClient.h"
#include "Vidav/Herdr/HerdrLabelRosters.h"
#include "Vidav/Herdr/HerdrRosterRows.h"
#include "Vidav/Herdr/HerdrTabRenames.h"
#include "Vidav/Herdr/HerdrWitnessRows.h"
#include "Vidav/Herdr/HerdrWitnessSubscriber.h"
#include "Vidav/Herdr/NameInputRebuilds.h"
#include "Vidav/Herdr/SessionCarriers.h"
#include "Vidav/Herdr/StoredCardNames.h"
#include "Vidav/Herdr/TerminalTabTitles.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class SettingsBackend;

class HerdrChannel : public HerdrAccountHints,
                     public HerdrWitnessRows,
                     public HerdrCardNames,
                     public HerdrRosterRows,
                     public HerdrTabRenames,
                     public NameInputRebuilds {
public:
    using Environments = std::vector<std::map<std::string, std::string>>;
    using RowsBySession = HerdrWitnessRows::RowsBySession;

    /// What the channel is given: the services it calls and the facts other channels own.
    /// The settings are the ones the stored names live in.
    struct Links : ChannelBasics {
        HerdrWitnessSubscriberFactory subscribers;
        HerdrClientFactory clients;
        /// The herdr socket the environments point to; any thread.
        std::function<std::optional<std::string>(const Environments&)> socketPath;
        /// The census's carriers of a session.
        Port<const SessionCarriers> carriers;
        /// The card runs inside the desktop chat app.
        std::function<bool(const SessionSnapshot&)> desktopHosted;
        /// Reconciles the stored names with the cards.
        std::function<void(SettingsBackend&, std::optional<TimePoint>,
                           const std::function<std::optional<std::string>(const std::string&)>&)>
            reconcileStoredNames;
        /// The sweep's join refresh (environments, captured panes, labels), run when a subscriber starts.
        std::function<void()> refreshJoins;
        /// The Terminal.app tab titles of candidate cards.
        Port<const TerminalTabTitles> tabTitles;
        /// Whether `tabTitles` may give the card a title, from the card alone; every card when unset.
        std::function<bool(const SessionSnapshot&)> mayHaveTerminalTabTitle;
    };

    /// How long fetched labels stand before they are fetched again.
    static constexpr Duration labelTTL = std::chrono::seconds(60);
    static constexpr double listTimeoutSeconds = 1.5;
    static constexpr double fetchFirstBackoff = 5.0;
    static constexpr double fetchMaxBackoff = 60.0;
    /// One kind of label fetch: whether it runs, and its back-off after failures.
    struct FetchState {
        bool inFlight = false;
        std::optional<TimePoint> retryAt;
        /// Seconds; 0 for none.
        double backoff = 0;
    };
    enum class RequestKind { workspaces, tabs, rename };

    HerdrChannel(CardStore& store, Links links);
    /// The stored card names, whose channel is built after this one; bound once, before any other call.
    void bind(const StoredCardNames& names) { names_ = &names; }
    HerdrChannel(const HerdrChannel&) = delete;
    HerdrChannel& operator=(const HerdrChannel&) = delete;
    /// Stops the subscriber and ends the queues; what they hand back afterwards is dropped.
    void shutDown();
    ~HerdrChannel() { shutDown(); }

    // ---- The witness ----

    /// Makes and starts the subscriber unless one runs; its start runs on the witness queue.
    void startWitnessSubscriber();
    /// Forgets the subscriber and stops it on the witness queue; rows and labels keep their values.
    void stopWitnessSubscriber();
    const std::shared_ptr<HerdrWitnessSubscriber>& witnessSubscriber() const { return witnessSubscriber_; }
    void waitForWitnessQueue();
    void applyWitnessEvent(const HerdrWitnessSubscriber::Event& event);
    const std::vector<HerdrWitnessAgent>& herdrRoster() const override { return herdrRoster_; }
    const RowsBySession& herdrRosterByPane() const { return herdrRosterByPane_; }
    std::optional<bool> herdrWitnessUsable() const override { return herdrWitnessUsable_; }
    /// The captured environments the socket is found in, and the socket they point to; any thread.
    Environments witnessSocketEnvironments() const;
    void setWitnessSocketEnvironments(Environments environments);
    std::optional<std::string> witnessSocketPath() const override;

    // ---- The join ----

    std::vector<HerdrWitnessAgent> orderedRosterRows() const override;
    RowsBySession rosterRowsBySession() const override;
    /// No card that carries the session is alive: each is a tombstone or sealed after its process exited (a
    /// session no card carries is dead too).
    bool isDeadPerZidize(const std::string& sessionId) const;
    bool isClaudeDesktopHostedCard(const std::string& key) const;
    static bool herdrJoinProcessLooksAlive(const SessionSnapshot& card);

    // ---- Per-card facts ----

    void rebuildSessionWorkspaceLabels(const std::optional<RowsBySession>& rows);
    void rebuildSessionPaneNames(const std::optional<RowsBySession>& rows);
    void rebuildSessionHerdrAccounts(const std::optional<RowsBySession>& rows);
    void rebuildSessionNameInputs(const std::optional<RowsBySession>& rows, SettingsBackend& defaults);
    /// `rebuildSessionNameInputs` with the rows joined afresh and the channel's own settings.
    void rebuildNameInputs() override { rebuildSessionNameInputs(std::nullopt, *links_.settings); }
    const std::map<std::string, std::string>& sessionPaneNames() const override { return sessionPaneNames_; }
    const std::map<std::string, std::string>& sessionWorkspaceLabels() const override {
        return sessionWorkspaceLabels_;
    }
    const std::map<std::string, std::string>& sessionHerdrAccounts() const override {
        return sessionHerdrAccounts_;
    }
    /// The panel's own writes of one card's pane name and workspace label; true when they changed the map.
    bool setSessionPaneName(const std::string& sessionId, std::optional<std::string> paneName);
    bool setSessionWorkspaceLabel(const std::string& sessionId, std::optional<std::string> label);

    // ---- Labels ----

    const HerdrWorkspaceRoster& workspaceRoster() const { return workspaceRoster_; }
    const HerdrTabRoster& tabRoster() const override { return tabRoster_; }
    /// A rename herdr accepted: the tab shows `label` now; an unknown tab makes the roster due again.
    void noteTabRenamed(const std::string& tabID, const std::string& label) override;
    const FetchState& workspaceFetch() const { return workspaceFetch_; }
    const FetchState& tabFetch() const { return tabFetch_; }
    bool tabFetchDirty() const { return tabFetchDirty_; }
    void refreshWorkspaceLabelsIfNeeded(TimePoint now);
    void refreshTabLabelsIfNeeded(TimePoint now);
    void noteWorkspaceFetchFailure(TimePoint now);
    void completeTabFetch(const std::optional<std::vector<HerdrTab>>& tabs, TimePoint now,
                          SettingsBackend& defaults);
    /// Runs `request` on its kind's queue, made on its first request.
    void runHerdrRequest(RequestKind kind, std::function<void()> request);
    void runRenameRequest(std::function<void()> request) override {
        runHerdrRequest(RequestKind::rename, std::move(request));
    }
    void waitForHerdrRequests();

private:
    static void noteFetchFailure(FetchState& fetch, TimePoint now);
    /// Stores in `stored`, and tells `field`, the `fact` of each card's joined row that has one (the roster's
    /// own join when `rows` is absent).
    void publishPerCard(AppStateField field, std::map<std::string, std::string>& stored,
                        const std::optional<RowsBySession>& rows,
                        const std::function<std::optional<std::string>(const HerdrWitnessAgent&)>& fact);
    void markTabRosterStale();

    CardStore& store_;
    Links links_;
    Port<const StoredCardNames> names_;
    /// The cards that hold a name input, or may get one from their own fields.
    CardIndex::Kind namedCards_;
    std::shared_ptr<HerdrWitnessSubscriber> witnessSubscriber_;
    /// Made with the first subscriber; starts and stops run here, never on the main thread.
    std::unique_ptr<SerialQueue> witnessQueue_;
    std::vector<HerdrWitnessAgent> herdrRoster_;
    RowsBySession herdrRosterByPane_;
    std::optional<bool> herdrWitnessUsable_;
    std::map<std::string, std::string> sessionPaneNames_;
    std::map<std::string, std::string> sessionWorkspaceLabels_;
    std::map<std::string, std::string> sessionHerdrAccounts_;
    HerdrWorkspaceRoster workspaceRoster_;
    HerdrTabRoster tabRoster_;
    FetchState workspaceFetch_;
    FetchState tabFetch_;
    bool tabFetchDirty_ = false;
    std::optional<TimePoint> tabFetchStartedAt_;
    std::array<std::unique_ptr<SerialQueue>, 3> herdrRequestQueues_;
    mutable std::mutex socketLock_;
    Environments socketEnvironments_;
};

} // namespace vidav
