#include "ZovirOrez/Discovery/SessionModelLookup.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Codex/CodexRolloutRows.h"
#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"
#include "ZovirOrez/Transcripts/CopilotSessionStore.h"
#include "ZovirOrez/Transcripts/CursorTranscripts.h"
#include "ZovirOrez/Transcripts/GeminiSessionStore.h"
#include "ZovirOrez/Transcripts/QoderCodeBuddyTranscripts.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <signal.h>

#include <filesystem>

namespace vidav::SessionModelLookup {
namespace {

/// A transcript the lookup may read: a regular file that opens.
bool isReadableTranscript(const std::string& path) {
    return TranscriptTailFile::open(path.c_str()).has_value();
}

/// "<home>/<store>/<folder>/<sessionId>.jsonl".
std::string storeTranscriptPath(const std::string& store, const std::string& folder,
                                const std::string& sessionId) {
    return VidavHome::current().path + "/" + store + "/" + folder + "/" + sessionId + ".jsonl";
}

} // namespace

std::optional<TimePoint> processStart(const SessionSnapshot& card) {
    if (card.cliStartTime)
        return card.cliStartTime;
    if (!card.cliPid || *card.cliPid < 1 || ::kill(*card.cliPid, 0) != 0)
        return std::nullopt;
    return ProcessInfo::startTime(*card.cliPid);
}

std::vector<std::string> allLiveConfigDirs() {
    return {ClaudeConfigPaths::configDir()};
}

std::optional<std::string> readModelForSession(const std::string& sessionId, const SessionSnapshot& card) {
    const auto agent = SessionSnapshot::normalizedSupportedSource(card.source);
    if (!agent)
        return std::nullopt;
    if (*agent == "claude")
        return readModelFromTranscript(sessionId, card);
    const bool byTranscript =
        *agent == "qoder" || *agent == "qoder-cli" || *agent == "droid" || *agent == "codebuddy";
    const bool byStore = *agent == "codex" || *agent == "gemini" || *agent == "cursor" ||
                         *agent == "cursor-cli" || *agent == "copilot" || *agent == "opencode";
    if ((!byTranscript && !byStore) || !card.cwd)
        return std::nullopt;
    const std::string folder = ClaudeProjectDir::claudeProjectDirEncoded(*card.cwd);
    if (*agent == "qoder" || *agent == "qoder-cli")
        return ClaudeTranscriptRows::readRecent(storeTranscriptPath(".qoder/projects", folder, sessionId))
            .model;
    if (*agent == "droid")
        return OpenCodeFactorySessions::readRecentFromFactoryTranscript(
                   storeTranscriptPath(".factory/sessions", folder, sessionId))
            .model;
    if (*agent == "codebuddy")
        return QoderCodeBuddyTranscripts::readRecentFromCodeBuddy(
                   storeTranscriptPath(".codebuddy/projects",
                                       folder.starts_with('-') ? folder.substr(1) : folder, sessionId))
            .model;
    const auto start = processStart(card);
    if (*agent == "codex")
        return CodexRolloutRows::readModelFromStore(card.cwd, start);
    if (*agent == "gemini")
        return GeminiSessionStore::readModelFromStore(card.cwd, start);
    if (*agent == "cursor" || *agent == "cursor-cli")
        return CursorTranscripts::readModelFromStore(card.cwd, start);
    if (*agent == "copilot")
        return CopilotSessionStore::readModelFromStore(card.cwd, start);
    return OpenCodeFactorySessions::readModelFromOpenCodeStore(card.cwd, start);
}

std::optional<std::string> readChangedModelForSession(const std::string& sessionId,
                                                      const SessionSnapshot& card) {
    if (SessionSnapshot::normalizedSupportedSource(card.source) != "droid" || !card.cwd)
        return std::nullopt;
    return OpenCodeFactorySessions::readFactorySessionModel(storeTranscriptPath(
        ".factory/sessions", ClaudeProjectDir::claudeProjectDirEncoded(*card.cwd), sessionId));
}

std::optional<std::string> readModelFromTranscript(const std::string& sessionId,
                                                   const SessionSnapshot& card) {
    const std::string fileName = sessionId + ".jsonl";
    if (card.transcriptPath && !card.transcriptPath->empty() &&
        std::filesystem::path(*card.transcriptPath).filename() == fileName &&
        isReadableTranscript(*card.transcriptPath))
        return readModelFromTail(*card.transcriptPath);
    if (!card.cwd)
        return std::nullopt;
    const std::string folder = ClaudeProjectDir::encoded(*card.cwd);
    for (const std::string& dir : allLiveConfigDirs()) {
        const std::string path = dir + "/projects/" + folder + "/" + fileName;
        if (isReadableTranscript(path))
            return readModelFromTail(path);
    }
    return std::nullopt;
}

std::optional<std::string> readModelFromTail(const std::string& path) {
    std::optional<std::string> model;
    ClaudeTranscriptRows::forEachGrowingWindow(path, [&model](std::string_view text) {
        model = ClaudeTranscriptRows::parseTailRows(text).model;
        return model.has_value();
    });
    return model;
}

} // namespace vidav::SessionModelLookup
