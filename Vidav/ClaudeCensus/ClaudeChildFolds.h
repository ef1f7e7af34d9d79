// What the application keeps between passes about Claude child processes: the print-child verdict, the
// per-process memos, the fold records, and the working state of one fold pass. Plain values; the stores that
// hold them live on AppState and are touched on the main thread only.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Session/StatusModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

/// What is known about a possible print-mode (or `codex exec`) child process: linked to a parent process that
/// still lives, orphaned (its parent is gone; the parent's session id is kept), or no child of any session.
struct ClaudePrintChildVerdict {
    enum class Kind { linked, orphan, unlinked };
    Kind kind = Kind::unlinked;
    std::optional<ClaudeChildLink::Parent> parent; ///< set when linked
    std::optional<std::string> parentSessionID;    ///< set when orphaned

    bool operator==(const ClaudePrintChildVerdict&) const = default;

    static ClaudePrintChildVerdict linked(ClaudeChildLink::Parent parent) {
        return {Kind::linked, std::move(parent), std::nullopt};
    }
    static ClaudePrintChildVerdict orphan(std::string parentSessionID) {
        return {Kind::orphan, std::nullopt, std::move(parentSessionID)};
    }
    static ClaudePrintChildVerdict unlinked() { return {}; }
};

/// The remembered answer for one child process; reused only while the pid's live generation is `child`.
struct ClaudePrintChildLinkMemo {
    ClaudeChildLink::ProcessGeneration child;
    std::optional<ClaudeChildLink::Parent> link;

    bool operator==(const ClaudePrintChildLinkMemo&) const = default;
};

/// The verdict on the child process `pid`: its memo's link while the pid's live generation is the memo's,
/// else `findLink()`'s, remembered (an absent link too). Before a new pid is stored in a map of `bound` memos
/// or more, those of gone or reused processes are dropped; a gone pid loses its memo and is unlinked.
template <typename FindLink>
ClaudePrintChildVerdict
rememberedChildVerdict(std::map<std::int32_t, ClaudePrintChildLinkMemo>& memos, std::int32_t pid,
                       std::size_t bound, const ClaudeChildLink::ProcessFacts& facts, FindLink&& findLink) {
    const auto live = facts.live(pid);
    if (!live) {
        memos.erase(pid);
        return ClaudePrintChildVerdict::unlinked();
    }
    std::optional<ClaudeChildLink::Parent> link;
    if (const auto memo = memos.find(pid); memo != memos.end() && memo->second.child == *live) {
        link = memo->second.link;
    } else {
        link = findLink();
        if (!memos.contains(pid) && memos.size() >= bound)
            std::erase_if(memos,
                          [&](const auto& entry) { return facts.live(entry.first) != entry.second.child; });
        memos[pid] = ClaudePrintChildLinkMemo{*live, link};
    }
    if (!link)
        return ClaudePrintChildVerdict::unlinked();
    if (facts.live(link->process.pid) == link->process)
        return ClaudePrintChildVerdict::linked(*link);
    return ClaudePrintChildVerdict::orphan(link->sessionID);
}

/// What the census does with a background job's record: give it its own card, fold it onto the card of the
/// session that parked it (no card), or give it its own card marked as the orphan of a gone parent session.
struct ClaudeParkedJobVerdict {
    enum class Kind { unlinked, folded, orphan };
    Kind kind = Kind::unlinked;
    std::optional<std::string> parentSessionID; ///< set when orphaned

    bool operator==(const ClaudeParkedJobVerdict&) const = default;

    static ClaudeParkedJobVerdict unlinked() { return {}; }
    static ClaudeParkedJobVerdict folded() { return {Kind::folded, std::nullopt}; }
    static ClaudeParkedJobVerdict orphan(std::string parentSessionID) {
        return {Kind::orphan, std::move(parentSessionID)};
    }
};

/// What is known about one hook process that might be a background job.
struct ClaudeBackgroundJobMemo {
    ClaudeChildLink::ProcessGeneration process;
    bool background = false; ///< "CLAUDE_CODE_SESSION_KIND" is "bg"
    bool notParked = false;  ///< the registry has it registered but not parked
    bool spareBorn = false;  ///< "CLAUDE_BG_SOURCE" is "spare"

    bool operator==(const ClaudeBackgroundJobMemo&) const = default;
};

/// The working state of one child fold pass over one configuration folder.
struct ClaudeChildFoldPass {
    struct Fold {
        std::string profile;
        std::string parentKey;
        bool rail = false; ///< the fold pass's own flag

        bool operator==(const Fold&) const = default;
    };

    std::string profile;
    /// Read once per pass; absent when the "sessions" folder could not be listed.
    std::optional<std::vector<ClaudeChildLink::RegistryEntry>> registry;
    std::set<std::string> censusSessionIDs;
    std::map<std::string, Fold> folds;                        ///< by child card key
    std::map<std::string, ChildTaskObservation> observations; ///< by parent card key
};

/// A headless print run the census listed, remembered while it lives.
struct ClaudeCensusHeadlessProcess {
    std::string profile;
    ProcessIdentity process;
    /// Its subagent row's id: "claude-print:<pid>:<start seconds>".
    std::string agentID;

    bool operator==(const ClaudeCensusHeadlessProcess&) const = default;
};

/// The stores the child passes keep between passes.
struct ClaudeChildStores {
    std::map<std::string, ClaudeChildFoldPass::Fold> foldedChildren; ///< child key to its fold
    std::map<std::string, std::string> orphanChildTasks; ///< child key to the gone parent's session
    std::map<std::int32_t, ClaudePrintChildLinkMemo> printChildLinks;
    std::map<std::int32_t, ClaudeBackgroundJobMemo> backgroundJobProcesses;
    std::map<std::string, ClaudeChildLink::Parent> parkedJobLinks;
    std::map<std::string, std::string> foldedChildHelpers; ///< helper row id to child id
    /// Child cards to fold as soon as their link is known (the mode was re-applied to them).
    std::set<std::string> cardsAwaitingFold;
};

} // namespace vidav
