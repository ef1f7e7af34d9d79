// `codex exec` runs started by another agent session: a Claude session (found through the child links) or a
// terminal Codex session (found through the thread the child's environment names and the Codex host above
// it). In "merge" and "hide" the child's hook events land on the launcher's card; in "separate" the child
// keeps a card of its own. The channel owns what it remembers of exec children: memos per process generation,
// pruned once a map holds 64 entries, and the folds by child. It reads cards through the card store and
// reaches the child-session mode, the Claude child rules and the fold of a card through its links.
// Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/ClaudeCensus/ClaudeChildFolds.h"
#include "Vidav/ClaudeCensus/ClaudeChildRecords.h"
#include "Vidav/ClaudeCensus/DiscoveredFinds.h"
#include "Vidav/ClaudeCensus/ExecChildren.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/Port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

/// One `codex exec` child folded onto the card that launched it, remembered by the child's session id.
struct CodexExecFold {
    std::string parentKey;
    /// Its events carried no transcript; once one fold had a transcript it stays false.
    bool ephemeral = true;
    ClaudeChildLink::ProcessGeneration child;

    bool operator==(const CodexExecFold&) const = default;
};

/// What a `codex exec` child's process says about its launcher, read once per process generation.
struct CodexExecLauncherMemo {
    ClaudeChildLink::ProcessGeneration child;
    /// The launcher threads its environment names; empty when none, or when no Codex host runs above it.
    std::vector<std::string> threads;
    /// The nearest Codex host above it runs as the managed daemon; absent when no host was found.
    std::optional<bool> hostIsDaemon;

    bool operator==(const CodexExecLauncherMemo&) const = default;
};

class CodexExecChildChannel : public ExecChildren, public DiscoveredFolds {
public:
    using ProcessGeneration = ClaudeChildLink::ProcessGeneration;

    /// What the channel remembers between events.
    struct Memos {
        /// The Claude parent verdict of each exec child process.
        std::map<std::int32_t, ClaudePrintChildLinkMemo> childLinks;
        std::map<std::int32_t, CodexExecLauncherMemo> launchers;
        std::map<std::string, CodexExecFold> foldedThreads; ///< by the child's session id
        /// Codex cards that may turn out to be exec children, looked at again at their next event.
        std::set<std::string> cardsAwaitingCheck;
    };

    /// What the channel is given: the facts other parts own and the rules it shares with the Claude children.
    struct Links {
        /// The sub-session mode ("merge", "hide" or "separate") and the card of a provider's session id.
        StateChores* chores = nullptr;
        /// The pid of the agent process that ran the hook.
        std::function<std::optional<std::int32_t>(const HookEvent&)> hookProcessId;
        /// The rollout is one of Codex's own internal threads.
        std::function<bool(const std::string& rolloutPath)> rolloutIsInternal;
        /// The child's event rewritten to land on the parent card.
        std::function<std::optional<HookEvent>(const HookEvent& event, const std::string& parentKey,
                                               const std::string& childId, const std::string& agentType,
                                               bool hideMode)>
            rewriteOntoParent;
    };

    /// The agent type of the rows folded exec children make.
    static constexpr std::string_view agentType = "codex exec";
    /// A memo map that holds this many entries drops those of gone processes before it takes a new key.
    static constexpr std::size_t memoBound = 64;

    CodexExecChildChannel(CardStore& store, Links links);
    /// The Claude child rules, which are built after the exec children; bound once, before any other call.
    void bind(ClaudeChildRecords& claude) { claude_ = &claude; }
    CodexExecChildChannel(const CodexExecChildChannel&) = delete;
    CodexExecChildChannel& operator=(const CodexExecChildChannel&) = delete;

    /// The adoption door: the exec child's event rewritten onto its launcher card ("merge" and "hide");
    /// absent when the event stays as it is.
    std::optional<HookEvent> foldedEvent(const HookEvent& event);
    /// An existing card may still be folded as an exec child: a live local Codex terminal card, not archived
    /// or done, that Codex's own hooks have not established, or that is an orphan or awaits a check.
    bool cardMayFold(const std::string& key) const;
    /// The Claude parent verdict of an exec child process, remembered per process generation.
    ClaudePrintChildVerdict childLink(std::int32_t pid);
    /// The Codex launcher card of an exec child that has no card of its own (`own` absent), with the child's
    /// process generation.
    std::optional<std::pair<std::string, ProcessGeneration>>
    launcherCard(std::int32_t pid, const std::string& childId, const std::optional<std::string>& own);
    /// Records the fold of `childId` onto `parentKey`.
    void noteFold(const std::string& childId, const std::string& parentKey, const ProcessGeneration& child,
                  const HookEvent& event);
    /// The fold of `childId` ends: the child shows on a card of its own again.
    void forgetFold(const std::string& childId) { memos_.foldedThreads.erase(childId); }
    /// A discovered Codex session is a folded exec child that must not get a card.
    bool discoveredChildFolds(const DiscoveredSession& session) override;
    /// After a mode change: in "merge" and "hide" every live local Codex terminal card may turn out to be an
    /// exec child at its next event; in other modes none.
    void markCardsForCheck() override;
    /// `childId` is an exec child without a transcript folded onto `parentKey`.
    bool isSeparatedEphemeral(const std::string& parentKey, const std::string& childId) const override;
    /// Drops the child links of processes gone or reused.
    void pruneChildLinks() override;

    /// What it remembers; tests plant memos through it.
    const Memos& memos() const { return memos_; }
    Memos& memos() { return memos_; }

private:
    bool foldingMode() const;

    CardStore& store_;
    Links links_;
    Port<ClaudeChildRecords> claude_;
    Memos memos_;
};

} // namespace vidav
