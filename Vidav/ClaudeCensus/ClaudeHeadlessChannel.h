// The census's headless print runs: remembered per profile while their process lives, and shown as an
// "Agent" row on the card of the session whose process started them. It owns the runs, the rows it placed
// and the processes known to send hook events of their own; it changes cards only through the card store.
// Main thread only.
#pragma once

#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/ClaudeCensus/CensusCarrierPorts.h"
#include "Vidav/ClaudeCensus/CensusHeadlessRuns.h"
#include "Vidav/ClaudeCensus/ClaudeChildFolds.h"
#include "Vidav/ClaudeCensus/HeadlessRows.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace vidav {

class ClaudeHeadlessChannel : public CensusHeadlessRuns, public HookProcessNotes, public HeadlessRows {
public:
    struct Links : ChannelBasics {
        // What it asks of the state's chores (in the basics): the cards the panel hides now; a hidden card
        // carries no row.
        /// Whether Claude's sessions are switched on; while off no run is remembered.
        Port<const AgentSwitches> switches;
    };

    ClaudeHeadlessChannel(CardStore& store, Links links);
    ClaudeHeadlessChannel(const ClaudeHeadlessChannel&) = delete;
    ClaudeHeadlessChannel& operator=(const ClaudeHeadlessChannel&) = delete;

    /// Whether the record's process is a remembered or newly recognised print run; the entry under `key`
    /// ("<profile>:pid:<pid>") is added, replaced or removed.
    bool observe(const ClaudeAgentList::Record& record, const std::string& key, const std::string& profile);
    /// `observe`, and the remembered run's process when it holds.
    std::optional<ProcessIdentity> headlessRun(const ClaudeAgentList::Record& record, const std::string& key,
                                               const std::string& profile) override;
    /// After a complete census of `profile`: forgets its runs not listed in `listed` whose process ended.
    void forgetUnlisted(const std::string& profile, const std::set<std::string>& listed) override;
    /// Places each live print run as an "Agent" row on the one card whose process is its nearest ancestor,
    /// and takes away the rows that lost their place.
    void refreshRows(TimePoint now);
    /// A process sent a local Claude hook event: its runs are sessions of their own, not print rows. Past
    /// `hookProcessBound`, the ended ones are dropped first, so the table follows the running agents rather
    /// than the day's history.
    void noteHookProcess(std::int32_t pid) override;

    const std::map<std::string, ClaudeCensusHeadlessProcess>& runs() const { return runs_; }
    /// Row id to the key of the card that carries it, as the last refresh placed them.
    const std::map<std::string, std::string>& parents() const override { return parents_; }
    /// The processes that sent local Claude hook events, by pid.
    const std::map<std::int32_t, ProcessIdentity>& hookProcesses() const { return hookProcesses_; }

    static constexpr std::size_t hookProcessBound = 256;

private:
    bool parentCardPasses(const std::string& key, const SessionSnapshot& card, std::int32_t ancestor,
                          const std::set<std::string>& hidden) const;
    /// Remembers the local Claude cards' own processes, read once per start time.
    void noteCardProcesses();

    CardStore& store_;
    Links links_;
    std::map<std::string, ClaudeCensusHeadlessProcess> runs_;
    std::map<std::string, std::string> parents_;
    std::map<std::int32_t, ProcessIdentity> hookProcesses_;
};

} // namespace vidav
