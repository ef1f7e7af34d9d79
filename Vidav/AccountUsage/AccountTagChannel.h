// The account tags channel: which account each local Claude card runs under. After every hook event of such a
// card, and for each card restored at start-up, a probe reads the identity file of the card's configuration
// store off the main thread, through the process's one identity file cache, and the read is applied to the
// card's first and latest observations on the main thread; the card's tag names the account while it is
// unambiguous. It owns the probes in flight and the probe queue; it changes cards only through the card
// store. Main thread, but for the probes.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/SessionFacts/RestoredCardReads.h"
#include "ZovirOrez/AccountUsage/AccountIdentityFileCache.h"
#include "ZovirOrez/AccountUsage/AccountTag.h"
#include "ZovirOrez/AccountUsage/SessionAccountResolver.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vidav {

class HerdrAccountHints;

class AccountTagChannel : public AccountResolution {
public:
    using Dispatch = std::function<void(std::function<void()> work)>;

    /// The clock gives the time an applied read is said to be made; a probe's read is applied on the main
    /// queue, only while the token holds true.
    struct Links : ChannelBasics {
        // What it asks of the state's chores (in the basics): saves the cards soon; after a probe changed a
        // card.
        /// herdr's account hint per card; none without herdr.
        Port<const HerdrAccountHints> herdr;
    };

    AccountTagChannel(CardStore& store, Links links);
    ~AccountTagChannel();
    AccountTagChannel(const AccountTagChannel&) = delete;
    AccountTagChannel& operator=(const AccountTagChannel&) = delete;

    /// The identity files of every store, read once per change of each file: one per process.
    static AccountIdentityFileCache& identityFileCache();

    /// Probes the card's account when it is a local "claude" card with a configuration store (an empty one,
    /// the default configuration, included) and no probe of it is in flight.
    void maybeResolveAccount(const std::string& sessionId) override;
    /// The account the card shows; none for an unknown card.
    std::optional<AccountTagIdentity> shownAccount(const std::string& sessionId) const;
    /// The words of the card's tag, told apart from every address seen in any card; none when no account is
    /// shown.
    std::optional<AccountTagWords> accountTagWords(const std::string& sessionId) const;

    /// The cards whose probe has started and whose read has not been applied yet.
    const std::set<std::string>& probesInFlight() const { return inFlight_; }
    /// Where a started probe runs: the "account-probe" queue by default (an empty one restores it).
    void setDispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }
    /// Blocks until the started probes have run; their reads then wait on the main queue.
    void waitForProbes();

    /// account → e-mail address, from every card's first and then latest observation with a non-empty
    /// address: a card's latest wins over its first.
    static std::map<std::string, std::string> accountEmailMap(const SessionMap& sessions);
    /// card → the later of its start and its last activity.
    static std::map<std::string, TimePoint> sessionActivityMap(const SessionMap& sessions);
    /// The modification time of the file at `path`; none when it cannot be stat'ed. Any thread.
    static std::optional<TimePoint> transcriptLastWrite(const std::string& path);

private:
    void probeDetached(const std::string& sessionId, const std::string& store);
    void apply(const std::string& sessionId, const std::string& store, const SessionAccountRead& read);

    CardStore& store_;
    Links links_;
    std::set<std::string> inFlight_;
    Dispatch dispatch_;
    /// Made on the first probe run on it; runs one probe at a time.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace vidav
