// The Claude census: when each profile's agent list is read, how a read's outcome is taken on the main
// thread, and how an accepted list joins the cards. The list is trusted only for the cards it made itself
// (census-only cards); a card that hooks made keeps the status its hooks gave it and takes only the list's
// name and identity. The channel owns the schedule and back-off of every profile, the probe, the census
// readers of the kernel, the running read and its queue; it changes cards only through the card store and
// reaches the Claude child folds, the headless runs, herdr and the rest of the application through its links.
// Main thread, but for the reads.
#pragma once

#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/ClaudeCensus/CensusCarrierPorts.h"
#include "Vidav/ClaudeCensus/CensusRefresh.h"
#include "Vidav/ClaudeCensus/ClaudeAgentListState.h"
#include "Vidav/ClaudeCensus/ClaudeChildFolds.h"
#include "Vidav/Herdr/HerdrRosterRows.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class StatusEngine;

class CensusChildFolds;
class CensusHeadlessRuns;

class ClaudeCensusChannel : public CensusProcessSightings, public CensusRefresh {
public:
    /// The category of the census's log lines.
    static constexpr std::string_view logCategory = "claude-agent-list";
    using TerminalReader =
        std::function<std::optional<ClaudeAgentList::TerminalWitness>(const ClaudeAgentList::Identity&)>;
    using DesktopHostReader =
        std::function<std::optional<ClaudeAgentList::DesktopHost>(const ClaudeAgentList::Identity&)>;
    using LiveProcess = std::function<std::optional<ProcessIdentity>(std::int32_t pid)>;
    using Registry = std::optional<std::vector<ClaudeChildLink::RegistryEntry>>;

    /// The clock is the one the cards the census makes run on; a read's result is accepted on the main
    /// queue, only while the token holds true.
    struct Links : ChannelBasics {
        /// The application's engine; the channel applies copies of it to a card it writes.
        const StatusEngine* engine = nullptr;
        /// The census clock: schedule, back-off and the census's own stamps.
        std::function<TimePoint()> now;
        /// Whether Claude's sessions are switched on; while off the census withdraws what it made.
        Port<const AgentSwitches> switches;
        /// The zidize's surface: while it rests collapsed, profiles are read less often.
        Port<const PanelSurface> surface;
        // What it asks of the state's chores (in the basics): where the census's log lines go, under its own
        // category.

        /// The headless channel's print runs.
        Port<CensusHeadlessRuns> headless;

        /// The Claude child rules.
        Port<CensusChildFolds> children;

        /// An accepted list joined the cards: what reads them (the focus, herdr's names, the derived state)
        /// follows.
        std::function<void()> integrated;
    };

    ClaudeCensusChannel(CardStore& store, Links links);
    /// herdr's roster, which is built after the census; bound once, before any other call.
    void bind(const HerdrRosterRows& herdr) { herdr_ = &herdr; }
    ClaudeCensusChannel(const ClaudeCensusChannel&) = delete;
    ClaudeCensusChannel& operator=(const ClaudeCensusChannel&) = delete;
    ~ClaudeCensusChannel();

    // ---- Schedule and acceptance ----

    /// Switches the census on or off (observation starts and stops it).
    void setActive(bool active) { state_.active = active; }
    /// Starts a read of the due profiles unless one runs; withdraws the census's cards and folds while
    /// Claude is switched off.
    void refreshIfDue() override;
    /// Switches the census off and cancels its read; the schedule and back-off stay for a later start.
    void stop();
    /// Cancels the read in flight and ends the queue's thread (the application's end).
    void shutDown();
    /// Blocks until the census queue has finished what it was given (tests; never on the main thread of the
    /// running application).
    void waitForReads();
    /// Applies one read's result of the census generation `generation`: a list is integrated, a failure
    /// withdraws and backs the profile off.
    void accept(const ClaudeAgentListProbeResult& result, const std::string& profile,
                std::uint64_t generation);

    /// The profiles to read: the configured one (`configured`, else the folder in force), then the other
    /// profiles local Claude cards name, sorted.
    std::vector<std::string> profiles(const std::optional<std::string>& configured) const;

    // ---- Integration ----

    /// Joins one accepted list of `profile` with the cards.
    void integrate(const ClaudeAgentList::Snapshot& snapshot, const std::string& profile, TimePoint now);
    /// The profile's census-only cards outside `confirmed` lose what the census alone said of them.
    void withdrawUnconfirmedObservations(const std::string& profile, const std::set<std::string>& confirmed);
    /// A background job's "jobs/<id>/state.json"; absent for an unsafe id, a missing, special, unreadable or
    /// 1 MiB file, or one that does not decode.
    static std::optional<ClaudeAgentList::BackgroundJobState>
    readBackgroundJobState(const std::string& profile, const std::string& jobID);
    /// The identity's process has ended or its pid now runs a newer process.
    static bool identityProcessIsGone(const ClaudeAgentList::Identity& identity);

    // ---- The kernel's readers ----

    /// The terminal (controlling tty and environment) and the desktop host of an identity whose process still
    /// runs the session, and a live pid's identity.
    static std::optional<ClaudeAgentList::TerminalWitness>
    systemTerminal(const ClaudeAgentList::Identity& identity);
    static std::optional<ClaudeAgentList::DesktopHost>
    systemDesktopHost(const ClaudeAgentList::Identity& identity);
    static std::optional<ProcessIdentity> systemLiveProcess(std::int32_t pid);

    /// Replaces the readers of the kernel (tests give canned ones).
    void setReaders(TerminalReader terminal, DesktopHostReader desktopHost, LiveProcess liveProcess);
    /// Replaces the probe (tests give scripted ones); the next read uses it.
    void setProbe(std::shared_ptr<ClaudeAgentListProbe> probe) { probe_ = std::move(probe); }

    const ClaudeAgentListState& state() const { return state_; }
    const CensusProcessesByProfile& censusProcesses() const override { return state_.censusProcesses; }
    bool taskRunning() const { return task_.has_value(); }

private:
    /// Starts reading `profiles` in order on the census queue.
    void startTask(std::vector<std::string> profiles);
    void cancelTask();

    CardStore& store_;
    Links links_;
    Port<const HerdrRosterRows> herdr_;
    /// The profiles the local Claude cards name (their own store's or the census's), by card, and how many
    /// namings each profile has; brought up to date from the cards changed since the last ask.
    struct NamedProfiles {
        std::string homeDir;
        std::map<std::string, std::vector<std::string>> byCard;
        std::map<std::string, std::size_t> cardsNaming;
    };
    void catchUpNamedProfiles(const std::string& homeDir) const;
    mutable NamedProfiles named_;
    ClaudeAgentListState state_;
    std::shared_ptr<ClaudeAgentListProbe> probe_;
    TerminalReader terminalReader_ = systemTerminal;
    DesktopHostReader desktopHostReader_ = systemDesktopHost;
    LiveProcess liveProcess_ = systemLiveProcess;
    /// The running read's cancellation; cleared only by the read itself when it ends.
    std::optional<CancelHandle> task_;
    /// Made on the first read; its thread reads one profile at a time.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace vidav
