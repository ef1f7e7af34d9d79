// The finders of the agents that keep each session as one JSON Lines transcript in a folder per project, the
// folder named after the project's working directory: Qoder, CodeBuddy and Factory's droid. Each pairs a
// running agent process with the newest transcript of its folder; they differ only in how the processes are
// recognised, where the store lies, how the folder is named and which reader fills the rows. Also the two
// look-ups of a Qoder or CodeBuddy transcript by session id. Stateless; run on the discovery scan's thread.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Discovery/SessionFinderRules.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::FlatStoreSessionFinders {

/// One agent's flat store, as the shared walk reads it.
struct FlatStore {
    std::string source;
    /// The folder that holds one folder per project.
    std::string basePath;
    /// The project folder's name for a working directory.
    std::function<std::string(const std::string& cwd)> projectFolder;
    /// The model and rows of a transcript.
    std::function<TranscriptRows(const std::string& path)> transcriptReader;
};

/// The shared walk: per pid in order, the newest ".jsonl" directly in its project folder, not older than its
/// start allows and live; a session id once, for the first pid. No disk access without pids.
std::vector<DiscoveredSession> findFlatStoreSessions(const ProcessLookup::Pids& pids, const FlatStore& store,
                                                     const SessionFinderRules::FinderInputs& inputs = {});

std::vector<DiscoveredSession>
findActiveQoderSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                        const SessionFinderRules::FinderInputs& inputs = {});
std::vector<DiscoveredSession>
findActiveCodeBuddySessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                            const SessionFinderRules::FinderInputs& inputs = {});
std::vector<DiscoveredSession>
findActiveFactorySessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                          const SessionFinderRules::FinderInputs& inputs = {});

/// CodeBuddy's project folder: the encoded working directory without one leading "-".
std::string codeBuddyProjectFolder(const std::string& cwd);

/// The Qoder transcript of a session: the file directly in the project folder, else the one in its
/// "transcript" folder; absent without a working directory or a file.
std::optional<std::string> qoderTranscriptPath(const std::string& sessionId,
                                               const std::optional<std::string>& cwd);
/// The CodeBuddy transcript of a session when it exists.
std::optional<std::string> codeBuddyTranscriptPath(const std::string& sessionId,
                                                   const std::optional<std::string>& cwd);

} // namespace vidav::FlatStoreSessionFinders
