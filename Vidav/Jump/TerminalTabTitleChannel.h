// The Terminal.app tab titles channel: when the sweep reads the tabs' titles (at most every 30 s while a card
// runs in a Terminal.app tab, slower after failures, never again once automation was refused), off the main
// thread, and what each read's outcome does. It owns the read titles, the fetch state and the read queue; it
// reads the cards through the card store and hands the titles on through its links. Main thread, but for
// the reads.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Herdr/NameInputRebuilds.h"
#include "Vidav/Herdr/TerminalTabTitles.h"
#include "Vidav/Jump/TerminalTabTitleReader.h"
#include "Vidav/Jump/TerminalTabTitleRoster.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

class TerminalTabTitleChannel : public TerminalTabTitles {
public:
    /// A read's outcome is applied on the main queue, only while the token holds true.
    struct Links : ChannelBasics {
        /// Reads the titles; called on the read queue.
        std::shared_ptr<TerminalTabTitleProbe> probe;
        // What it asks of the state's chores (in the basics): where its log lines go.
    };

    /// How long read titles stand before they are read again.
    static constexpr Duration ttl = std::chrono::seconds(30);
    static constexpr double firstBackoff = 5.0;
    static constexpr double maxBackoff = 30.0;
    /// The log category of the reads.
    static constexpr std::string_view logCategory = "TerminalTitles";
    struct FetchState {
        bool armed = false;
        /// Terminal.app refused automation: no read for the rest of the run.
        bool automationDenied = false;
        bool inFlight = false;
        std::optional<TimePoint> lastAttemptAt;
        std::optional<TimePoint> retryAt;
        /// Seconds; 0 for none.
        double backoff = 0;
    };

    TerminalTabTitleChannel(CardStore& store, Links links);
    /// The cards' name inputs, which take the titles on after every outcome; their channel is built after
    /// this one, so they are bound once, before any fetch.
    void bind(NameInputRebuilds& nameInputs) { nameInputs_ = &nameInputs; }
    TerminalTabTitleChannel(const TerminalTabTitleChannel&) = delete;
    TerminalTabTitleChannel& operator=(const TerminalTabTitleChannel&) = delete;
    /// Ends the read queue, waiting for a read that runs; what it hands back afterwards is dropped.
    void shutDown() { queue_.reset(); }
    ~TerminalTabTitleChannel() { shutDown(); }

    const FetchState& fetch() const { return fetch_; }
    const TerminalTabTitleRoster& roster() const { return roster_; }
    /// Once at launch, after session discovery started.
    void arm() { fetch_.armed = true; }
    /// The sweep's step: starts a read when one is due and some card is a candidate. Returns at once.
    void refreshIfNeeded(TimePoint now);
    /// Applies one read's outcome; `startedAt` is when the read began. Rebuilds the cards' name inputs.
    void complete(const TerminalTabTitleReadResult& result, TimePoint startedAt);
    /// The back-off rule: 5 s after the first failure, then twice the last, at most 30 s, from `now`.
    void noteFailure(TimePoint now);
    /// Blocks until the queued reads have run; their outcomes then wait on the main queue.
    void waitForReads();

    /// The card runs in a Terminal.app tab of this machine that no multiplexer stands between.
    static bool isCandidate(const SessionSnapshot& card);
    /// The title of a candidate card's tab, as last read; absent for every other card.
    std::optional<std::string> titleOf(const SessionSnapshot& card) const override;

private:
    CardStore& store_;
    Links links_;
    Port<NameInputRebuilds> nameInputs_;
    TerminalTabTitleRoster roster_;
    /// The cards whose tab titles are read.
    CardIndex::Kind candidates_;
    FetchState fetch_;
    /// Made with the first read.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace vidav
