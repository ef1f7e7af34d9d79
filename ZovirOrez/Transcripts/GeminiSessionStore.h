// Gemini's own store: one JSON conversation file per session, in a folder per project under
// "<home>/.gemini/tmp". Read for a Gemini card's model and, by discovery, for its sessions. Stateless; any
// thread; what cannot be read is empty or absent.
#pragma once

#include "ZovirOrez/Session/ChatMessage.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/StoreReads.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav::GeminiSessionStore {

/// What a conversation file tells.
struct Conversation {
    std::string sessionId;
    /// "model" when it is a string, even an empty one.
    std::optional<std::string> model;
    /// The last 10 messages with text, oldest first.
    std::vector<ChatMessage> messages;
};

/// "<home>/.gemini/tmp": one folder per project.
std::string tmpBase();
/// "<home>/.gemini/projects.json".
std::string projectsPath();

/// The model of the newest conversation of the working directory's project since `processStart`.
std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart);

/// The "projects" object of the projects file, working directory to folder name; empty unless every value
/// is a string.
std::map<std::string, std::string> readProjectsMap(const std::string& path);

/// The project folder of `cwd` under `tmpBase`: the map's entry while that folder exists, else the first
/// listed folder whose ".project_root" holds exactly `cwd` (trimmed).
std::optional<std::string> findProjectDirectory(const std::string& cwd, const std::string& tmpBase,
                                                const std::map<std::string, std::string>& projects);

/// The newest "session-….json" of a chats folder, modified no earlier than 10 s before `after`.
std::optional<StoreReads::StoreFile> findMostRecentSession(const std::string& chatsDir,
                                                           std::optional<TimePoint> after);

/// A conversation file read whole; the file name without its extension is the id when it names none.
Conversation readRecent(const std::string& path);

} // namespace vidav::GeminiSessionStore
