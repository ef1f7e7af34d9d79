#include "ZovirOrez/Discovery/KimiSessionFinder.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Digest.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/KimiWireTranscript.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <filesystem>
#include <set>

namespace vidav::KimiSessionFinder {
namespace {

using namespace transcript_json;

bool kimiFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

struct KimiIndexChoice {
    std::string sessionId;
    std::string sessionDir;
    TimePoint modified;
};

DiscoveredSession kimiRecord(const SessionFinderRules::FinderProcess& process, std::string sessionId,
                             TimePoint modified, const std::string& transcript) {
    TranscriptRows rows = KimiWireTranscript::readRecent(transcript);
    // The transcript names no model.
    rows.model.reset();
    return SessionFinderRules::finderRecord("kimi", process, modified,
                                            {std::move(sessionId), std::move(rows), std::nullopt});
}

/// The live session of the digest folder under `root`, unless none is live or it was reported already.
std::optional<DiscoveredSession> kimiHashedLookup(const std::string& root, const std::string& hash,
                                                  const SessionFinderRules::FinderProcess& process,
                                                  const SessionFinderRules::FinderInputs& inputs,
                                                  std::set<std::string>& seen) {
    const std::string folder = root + "/" + hash;
    const auto names = StoreReads::entryNames(folder);
    if (!names)
        return std::nullopt;
    std::optional<StoreReads::StoreFile> best;
    std::string bestName;
    for (const std::string& name : *names) {
        std::string transcript = folder + "/" + name + "/wire.jsonl";
        const auto modified = StoreReads::modificationTime(transcript);
        if (!modified || !SessionFinderRules::passesStartBound(*modified, process.start))
            continue;
        if (!best || *modified > best->modified) {
            best = StoreReads::StoreFile{std::move(transcript), *modified};
            bestName = name;
        }
    }
    if (!best || !SessionFinderRules::isLive(best->modified, process.start, inputs) ||
        seen.contains(bestName))
        return std::nullopt;
    seen.insert(bestName);
    return kimiRecord(process, bestName, best->modified, best->path);
}

} // namespace

std::string md5Hash(std::string_view text) {
    return lowercaseHex(md5(text));
}

std::optional<DiscoveredSession>
discoverKimiCodeSessionFromIndex(const std::string& home, const std::string& cwd, std::int32_t pid,
                                 std::optional<TimePoint> start,
                                 const SessionFinderRules::FinderInputs& inputs) {
    const auto text =
        readSmallRegularFile(home + "/.kimi-code/session_index.jsonl", StoreReads::wholeFileLimit);
    if (!text || !isValidUTF8(*text))
        return std::nullopt;
    const std::string wantedDir = precomposed(cwd);
    std::optional<KimiIndexChoice> best;
    TranscriptReads::forEachRecord(*text, [&](const JSONValue& line) {
        const auto workDir = recordTextMember(&line, "workDir");
        const auto sessionId = recordTextMember(&line, "sessionId");
        const auto sessionDir = recordTextMember(&line, "sessionDir");
        // A folder named relative to nothing in particular would be read relative to this process's folder.
        if (!workDir || !sessionId || !sessionDir || !sessionDir->starts_with('/') ||
            precomposed(*workDir) != wantedDir)
            return;
        const std::string folder(*sessionDir);
        const std::string state = folder + "/state.json";
        const auto modified = StoreReads::modificationTime(kimiFileExists(state) ? state : folder);
        if (!modified || !SessionFinderRules::passesStartBound(*modified, start))
            return;
        if (!best || *modified > best->modified)
            best = KimiIndexChoice{std::string(*sessionId), folder, *modified};
    });
    if (!best || !SessionFinderRules::isLive(best->modified, start, inputs))
        return std::nullopt;
    return kimiRecord({pid, cwd, start}, std::move(best->sessionId), best->modified,
                      best->sessionDir + "/agents/main/wire.jsonl");
}

std::vector<DiscoveredSession> findActiveKimiSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                                                      const SessionFinderRules::FinderInputs& inputs) {
    const ProcessLookup::Pids pids = ProcessLookup::findPids("kimi", candidatePids);
    if (pids.empty())
        return {};
    const std::string home = VidavHome::current().path;
    std::vector<std::string> roots;
    for (std::string root : {home + "/.kimi-code/sessions", home + "/.kimi/sessions"})
        if (SessionFinderRules::storeFolderExists(root))
            roots.push_back(std::move(root));

    std::vector<DiscoveredSession> found;
    std::set<std::string> seen;
    for (const SessionFinderRules::FinderProcess& process :
         SessionFinderRules::finderProcesses(pids, inputs)) {
        // A session of the index already reported for another process leaves this one to the digest folders.
        if (auto indexed =
                discoverKimiCodeSessionFromIndex(home, process.cwd, process.pid, process.start, inputs);
            indexed && seen.insert(indexed->sessionId).second) {
            found.push_back(std::move(*indexed));
            continue;
        }
        const std::string hash = md5Hash(process.cwd);
        for (const std::string& root : roots)
            if (auto hashed = kimiHashedLookup(root, hash, process, inputs, seen)) {
                found.push_back(std::move(*hashed));
                break;
            }
    }
    return found;
}

} // namespace vidav::KimiSessionFinder
