// Claude's sessions as the census sees them, as one area: the Claude child sessions, the census and its
// carriers. The census folds children through the child channel and the carriers read the census's sightings;
// those links are made here. What the area needs of the rest of the application comes in its `Links`, and
// herdr's roster, built after it, is bound to it. Main thread, but for the census's reads.
#pragma once

#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/HeldAsks.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/ClaudeCensus/ClaudeCensusCarriers.h"
#include "Vidav/ClaudeCensus/ClaudeCensusChannel.h"
#include "Vidav/ClaudeCensus/ClaudeChildChannel.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <memory>

namespace vidav {

class CensusHeadlessRuns;
class ExecChildren;
class HerdrRosterRows;
class HookProcessNotes;
class StatusEngine;

class ClaudeCensusArea {
public:
    struct Links : ChannelBasics {
        /// Whether either ask queue holds a request of a card, or one rewritten onto a parent for a child.
        Port<const HeldAsks> asks;
        /// The status driver's door for one hook event.
        std::function<void(const HookEvent& event)> eventDoor;
        /// The census clock: its schedule, back-off and stamps, and the end of the folds it made.
        std::function<TimePoint()> now;
        /// The `codex exec` children.
        Port<ExecChildren> execChildren;
        /// The application's engine; the census applies copies of it to a card it writes.
        const StatusEngine* engine = nullptr;
        /// Whether Claude's sessions are switched on; while off the census withdraws what it made.
        Port<const AgentSwitches> switches;
        /// The zidize's surface: while it rests collapsed, profiles are read less often.
        Port<const PanelSurface> surface;
        /// The headless channel's print runs, and its notes of the processes that send hook events.
        Port<CensusHeadlessRuns> headlessRuns;
        Port<HookProcessNotes> hookProcesses;
        /// An accepted list joined the cards: what reads them (the focus, herdr's names, the derived state)
        /// follows.
        std::function<void()> integrated;
    };

    ClaudeCensusArea(CardStore& cards, Links links);
    ClaudeCensusArea(const ClaudeCensusArea&) = delete;
    ClaudeCensusArea& operator=(const ClaudeCensusArea&) = delete;

    /// herdr's roster, which the census and its carriers read once herdr is built.
    void bind(const HerdrRosterRows& herdr);

    ClaudeChildChannel& children() { return *children_; }
    const ClaudeChildChannel& children() const { return *children_; }
    ClaudeCensusChannel& census() { return *census_; }
    const ClaudeCensusChannel& census() const { return *census_; }
    ClaudeCensusCarriers& carriers() { return *carriers_; }
    const ClaudeCensusCarriers& carriers() const { return *carriers_; }

private:
    std::unique_ptr<ClaudeChildChannel> children_;
    std::unique_ptr<ClaudeCensusChannel> census_;
    std::unique_ptr<ClaudeCensusCarriers> carriers_;
};

} // namespace vidav
