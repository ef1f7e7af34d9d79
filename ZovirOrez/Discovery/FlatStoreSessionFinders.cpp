#include "ZovirOrez/Discovery/FlatStoreSessionFinders.h"

#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"
#include "ZovirOrez/Transcripts/QoderCodeBuddyTranscripts.h"
#include "ZovirOrez/Transcripts/StoreReads.h"

#include <sys/stat.h>

namespace vidav::FlatStoreSessionFinders {
namespace {

bool flatStoreFileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string flatStoreHome() {
    return VidavHome::current().path;
}

FlatStore qoderStore() {
    return {"qoder", flatStoreHome() + "/.qoder/projects",
            [](const std::string& cwd) { return ClaudeProjectDir::claudeProjectDirEncoded(cwd); },
            ClaudeTranscriptRows::readRecent};
}

FlatStore codeBuddyStore() {
    return {"codebuddy", flatStoreHome() + "/.codebuddy/projects", codeBuddyProjectFolder,
            QoderCodeBuddyTranscripts::readRecentFromCodeBuddy};
}

FlatStore factoryStore() {
    return {"droid", flatStoreHome() + "/.factory/sessions",
            [](const std::string& cwd) { return ClaudeProjectDir::claudeProjectDirEncoded(cwd); },
            OpenCodeFactorySessions::readRecentFromFactoryTranscript};
}

} // namespace

std::vector<DiscoveredSession> findFlatStoreSessions(const ProcessLookup::Pids& pids, const FlatStore& store,
                                                     const SessionFinderRules::FinderInputs& inputs) {
    if (pids.empty() || !SessionFinderRules::storeFolderExists(store.basePath))
        return {};
    return SessionFinderRules::findPerProcess(
        pids, inputs, store.source, SessionFinderRules::WithoutStart::sameWindow,
        [&](const SessionFinderRules::FinderProcess& process) {
            return StoreReads::findMostRecentJSONLFile(
                store.basePath + "/" + store.projectFolder(process.cwd), process.start);
        },
        [&](const StoreReads::StoreFile& file) {
            return SessionFinderRules::FinderRead{SessionFinderRules::fileStem(file.path),
                                                  store.transcriptReader(file.path), std::nullopt};
        });
}

std::vector<DiscoveredSession>
findActiveQoderSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                        const SessionFinderRules::FinderInputs& inputs) {
    return findFlatStoreSessions(ProcessLookup::findPids("qoder", candidatePids), qoderStore(), inputs);
}

std::vector<DiscoveredSession>
findActiveCodeBuddySessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                            const SessionFinderRules::FinderInputs& inputs) {
    return findFlatStoreSessions(ProcessLookup::findPids("codebuddy", candidatePids), codeBuddyStore(),
                                 inputs);
}

std::vector<DiscoveredSession>
findActiveFactorySessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                          const SessionFinderRules::FinderInputs& inputs) {
    return findFlatStoreSessions(ProcessLookup::findPids("droid", candidatePids), factoryStore(), inputs);
}

std::string codeBuddyProjectFolder(const std::string& cwd) {
    std::string name = ClaudeProjectDir::claudeProjectDirEncoded(cwd);
    if (name.starts_with('-'))
        name.erase(0, 1);
    return name;
}

std::optional<std::string> qoderTranscriptPath(const std::string& sessionId,
                                               const std::optional<std::string>& cwd) {
    if (!cwd)
        return std::nullopt;
    const std::string project =
        flatStoreHome() + "/.qoder/projects/" + ClaudeProjectDir::claudeProjectDirEncoded(*cwd);
    for (std::string path :
         {project + "/" + sessionId + ".jsonl", project + "/transcript/" + sessionId + ".jsonl"})
        if (flatStoreFileExists(path))
            return path;
    return std::nullopt;
}

std::optional<std::string> codeBuddyTranscriptPath(const std::string& sessionId,
                                                   const std::optional<std::string>& cwd) {
    if (!cwd)
        return std::nullopt;
    std::string path =
        flatStoreHome() + "/.codebuddy/projects/" + codeBuddyProjectFolder(*cwd) + "/" + sessionId + ".jsonl";
    if (!flatStoreFileExists(path))
        return std::nullopt;
    return path;
}

} // namespace vidav::FlatStoreSessionFinders
