#include "ZovirOrez/Transcripts/CursorTranscripts.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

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
    // A folder that cannot be listed has no entries, so nothing is chosen.
    std::optional<StoreReads::StoreFile> chosen;
    for (const std::string& name : StoreReads::entryNames(dir).value_or(std::vector<std::string>())) {
        auto found = StoreReads::findMostRecentJSONLFile(dir + "/" + name, after);
        if (found && (!chosen || found->modified > chosen->modified))
            chosen = std::move(found);
    }
    return chosen;
}

TranscriptRows readRecent(const std::string& path) {
    return StoreReads::readTailRows(
        path, [](const JSONValue& record, TranscriptRows&) -> std::optional<StoreReads::StoreLine> {
            const auto role = recordTextMember(&record, "role");
            const JSONValue* message = recordObjectMember(&record, "message");
            if (!role || (*role != "user" && *role != "assistant") || !message)
                return std::nullopt;
            auto text = StoreReads::extractTextContent(recordMember(message, "content"));
            if (!text)
                return std::nullopt;
            return StoreReads::StoreLine{*role == "user", std::move(*text)};
        });
}

std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart) {
    if (!cwd)
        return std::nullopt;
    const auto newest = findMostRecentTranscript(transcriptsDir(*cwd), processStart);
    return newest ? readRecent(newest->path).model : std::nullopt;
}

} // namespace vidav::CursorTranscripts
