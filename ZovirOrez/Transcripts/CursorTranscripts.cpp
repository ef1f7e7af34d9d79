#include "ZovirOrez/Transcripts/CursorTranscripts.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <filesystem>
#include <system_error>

namespace vidav::CursorTranscripts {

using namespace transcript_json;

std::string transcriptsDir(const std::string& cwd) {
    std::string folder = ClaudeProjectDir::claudeProjectDirEncoded(cwd);
    if (folder.starts_with('-'))
        folder.erase(0, 1);
    return VidavHome::current().path + "/.cursor/projects/" + folder + "/agent-transcripts";
}

std::optional<StoreReads::StoreFile> findMostRecentTranscript(const std::string& dir,
                                                              std::optional<TimePoint> after) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dir, error);
    if (error)
        return std::nullopt;
    std::optional<StoreReads::StoreFile> chosen;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        auto found = StoreReads::findMostRecentJSONLFile(dir + "/" + entries->path().filename().string(), after);
        if (found && (!chosen || found->modified > chosen->modified))
            chosen = std::move(found);
    }
    return chosen;
}

TranscriptRows readRecent(const std::string& path) {
    TranscriptRows read;
    const auto text = TranscriptReads::readTranscriptTail(path, StoreReads::rowWindow);
    if (!text)
        return read;
    TranscriptRowCandidates lines;
    std::size_t position = 0;
    TranscriptReads::forEachRecord(*text, [&](const JSONValue& record) {
        const auto role = recordTextMember(&record, "role");
        const JSONValue* message = recordObjectMember(&record, "message");
        if (!role || !message)
            return;
        auto text = StoreReads::extractTextContent(recordMember(message, "content"));
        if (!text)
            return;
        const std::size_t number = position++;
        if (*role == "user")
            lines.user.emplace_back(number, std::move(*text));
        else if (*role == "assistant")
            lines.assistant.emplace_back(number, std::move(*text));
    });
    read.rows = lines.rows();
    return read;
}

std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart) {
    if (!cwd)
        return std::nullopt;
    const auto newest = findMostRecentTranscript(transcriptsDir(*cwd), processStart);
    return newest ? readRecent(newest->path).model : std::nullopt;
}

} // namespace vidav::CursorTranscripts
