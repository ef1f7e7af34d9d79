// The rows a parent card shows for its subagents, and the card work of the three ways "pluginSessionMode"
// unfolds them: a subagent's card folded into a row of its parent ("merge"), each row turned into a card of
// its own ("separate"), rows and cards withdrawn ("hide"). Which card is whose subagent is each agent's own
// rule, decided by its channel; this holds what they do alike. It owns nothing but its links: it changes
// cards only through the card store and reaches asks, failures, the focus, titles, transcripts and processes
// through the links. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Subsessions/ProcessWatch.h"
#include "Vidav/Subsessions/RowHandovers.h"
#include "Vidav/Subsessions/RowTitleReads.h"
#include "Vidav/Subsessions/TranscriptFollowing.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/SubagentState.h"
#include "ZovirOrez/Support/Port.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class StatusEngine;

class SubagentRows {
public:
    using Rows = std::map<std::string, SubagentState>;
    /// The cards as a pass found them at its start, by key.
    using Entries = std::vector<std::pair<std::string, SessionSnapshot>>;
    /// The cards whose rows an agent's pass looks at.
    using IsParent = std::function<bool(const SessionSnapshot& card)>;

    /// What the rows are given: the clock and engine, and the parts of the application a withdrawn or a new
    /// card touches.
    struct Links : ChannelBasics {
        /// The application's engine: a parent that names a working helper first settles its own turn.
        const StatusEngine* engine = nullptr;
        // What it asks of the state's chores (in the basics): the card of a provider's session id and the
        // sub-session mode.
        /// The held asks, the unseen failure and the focus that go with a withdrawn or a new card.
        Port<RowHandovers> handovers;
        /// Reads the agent's own title of a card now.
        Port<RowTitleReads> titles;
        /// Follows the cards' transcripts.
        Port<TranscriptFollowing> transcripts;
        /// Watches the cards' processes.
        Port<ProcessWatch> processes;
    };

    /// How a row's card made in "separate" is followed once stored.
    struct Separated {
        bool followTranscript = true;
        bool watchProcess = true;
    };
    /// Gives `card` (the subagent's own card under `childKey`, or a new one) the agent's facts of the row;
    /// the parent's terminal facts, the row's status, tool and activity are already on it.
    using CardOfRow =
        std::function<Separated(SessionSnapshot& card, const std::string& childKey, const std::string& rowKey,
                                const SubagentState& row, const SessionSnapshot& parent)>;

    /// The tool line of a parent whose helper works.
    static constexpr std::string_view agentTool = "Agent";

    SubagentRows(CardStore& store, Links links);
    SubagentRows(const SubagentRows&) = delete;
    SubagentRows& operator=(const SubagentRows&) = delete;

    /// A copy of the cards as they are, for a pass that changes them as it goes.
    Entries cardsAsTheyAre() const;

    /// At rest: finished or idle.
    static bool rests(AgentActivity status);
    /// At work or waiting on the user.
    static bool busy(AgentActivity status);

    // ---- Merge ----

    /// Carries the held asks of the card `key` onto `to`; false, with nothing moved, when one cannot go.
    bool carryAsks(const std::string& key, const std::optional<std::string>& to,
                   const std::optional<std::string>& agentId);
    /// Withdraws the card `key`: its unseen failure handed on to `failureTo`, or marked seen when that is
    /// absent. The rows it held, as it held them; none when there was no card.
    Rows withdraw(const std::string& key, const std::optional<std::string>& failureTo);
    /// Gives the parent card the rows a withdrawn card held, but never over a row of the same key; a row
    /// arrives closed when it is stale for `parent` (the parent as it was before the fold): the parent is
    /// archived or done, the row has been quiet longer than `liveness` at `now`, or the parent rests and the
    /// row has had nothing since it came to rest. Nothing once the parent card is gone.
    void handUp(const Rows& rows, const std::string& parentKey, const SessionSnapshot& parent, TimePoint now,
                Duration liveness);
    /// The row `rowKey` of `parent`, or a new one of `agentType` starting now.
    SubagentState rowOn(const SessionSnapshot& parent, const std::string& rowKey,
                        const std::string& agentType) const;
    /// Writes the row onto the parent card; nothing when the card is gone.
    void putRow(const std::string& parentKey, const std::string& rowKey, const SubagentState& row);
    /// Drops the row from the parent card; true when it had one.
    bool dropRow(const std::string& parentKey, const std::string& rowKey);
    /// The parent names its working helper: its turn settled first (which may end its tool line), then the
    /// agent line with `description` over its tool, or only where it shows none when `overTool` is false.
    void showAgentLine(const std::string& parentKey, const std::string& description, bool overTool);
    /// The parent card's last activity becomes `at`.
    void takeActivity(const std::string& parentKey, TimePoint at);

    // ---- Separate ----

    /// Every row of each card `isParent` takes becomes a card of its own (its subagent's card when one
    /// exists, else a new card under the row's key), with what the parent knows of its terminal and folder
    /// and `cardOf`'s facts, except rows `keepRow` keeps and a row whose card is the parent's. The row leaves
    /// its parent, a busy one takes the focus, and a parent left without rows loses its agent line. True when
    /// a card was made or written.
    bool separate(const IsParent& isParent, const std::function<bool(const std::string& rowKey)>& keepRow,
                  const CardOfRow& cardOf);
    /// Drops the rows whose subagent has a card other than the parent's, and the agent line of a parent left
    /// without rows; true when a row went.
    bool dropRowsWithCards(const IsParent& isParent);

    // ---- Hide ----

    /// Empties the rows of every card `isParent` takes, and its agent line; true when a card had rows.
    bool hideRows(const IsParent& isParent);
    /// The card's agent line goes (a tool line of its own stays).
    static void clearAgentLine(CardStore& store, const std::string& key);

private:
    CardStore& store_;
    Links links_;
};

} // namespace vidav
