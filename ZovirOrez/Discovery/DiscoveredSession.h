// One session a discovery scan found in an agent's own files or in the process table, or that the desktop
// chat app and Virare integrations saw: what the merge into the cards knows of it.
#pragma once

#include "ZovirOrez/Session/ChatMessage.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct DiscoveredSession {
    /// The card key looked up first; the merge may replace it by the key of the census card that stands for
    /// it.
    std::string sessionId;
    std::string cwd;
    std::optional<std::string> tty;
    std::optional<std::string> model;
    std::optional<std::int32_t> pid;
    TimePoint modifiedAt{};
    /// Oldest first.
    std::vector<ChatMessage> recentMessages;
    /// The agent's source name, compared exactly.
    std::string source;
    std::optional<std::string> transcriptPath;
    /// A subagent's parent session, and its state there ("closed" once it ended).
    std::optional<std::string> parentSessionId;
    std::optional<std::string> subagentStatus;
    /// What a subagent's row on its parent is named by: its type, else its nickname.
    std::optional<std::string> agentType;
    std::optional<std::string> agentNickname;
    /// How the agent was started ("cli", an editor extension, …).
    std::optional<std::string> entrypoint;
    std::optional<ConversationTurnStatus> turnStatus;
    /// The captured terminal variables the process walk saw.
    std::optional<EnvironmentVariables> inheritedEnvironment;
    /// The Codex thread's title in Codex's catalogue.
    std::optional<std::string> catalogueName;
    /// A new card starts with a turn in progress.
    bool seedsTurnInProgress = false;
    /// The Codex parent thread of a subagent thread, from the catalogue.
    std::optional<std::string> catalogueParentFor;
    /// The root thread of a Codex thread tree.
    std::optional<std::string> codexRootThreadId;

    bool operator==(const DiscoveredSession&) const = default;
};

} // namespace vidav
