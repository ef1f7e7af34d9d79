#include "ZovirOrez/Transcripts/GeminiSessionStore.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vidav::GeminiSessionStore {
namespace {

using namespace transcript_json;

constexpr std::size_t geminiMessagesKept = 10;

} // namespace

std::string tmpBase() {
    return VidavHome::current().path + "/.gemini/tmp";
}

std::string projectsPath() {
    return VidavHome::current().path + "/.gemini/projects.json";
}

std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart) {
    if (!cwd)
        return std::nullopt;
    const std::string base = tmpBase();
    const auto folder = findProjectDirectory(*cwd, base, readProjectsMap(projectsPath()));
    if (!folder)
        return std::nullopt;
    const auto chosen = findMostRecentSession(base + "/" + *folder + "/chats", processStart);
    if (!chosen)
        return std::nullopt;
    return readRecent(chosen->path).model;
}

std::map<std::string, std::string> readProjectsMap(const std::string& path) {
    const auto root = StoreReads::readWholeObject(path);
    const JSONValue* projects = recordObjectMember(root ? &*root : nullptr, "projects");
    if (!projects)
        return {};
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : projects->items()) {
        if (!value.is_string())
            return {};
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

std::optional<std::string> findProjectDirectory(const std::string& cwd, const std::string& tmpBase,
                                                const std::map<std::string, std::string>& projects) {
    std::error_code error;
    if (const auto entry = projects.find(cwd);
        entry != projects.end() && std::filesystem::exists(tmpBase + "/" + entry->second, error))
        return entry->second;
    const auto names = StoreReads::entryNames(tmpBase);
    if (!names)
        return std::nullopt;
    for (const std::string& name : *names) {
        const auto root =
            readSmallRegularFile(tmpBase + "/" + name + "/.project_root", StoreReads::wholeFileLimit);
        if (root && isValidUTF8(*root) && trimmed(*root) == cwd)
            return name;
    }
    return std::nullopt;
}

std::optional<StoreReads::StoreFile> findMostRecentSession(const std::string& chatsDir,
                                                           std::optional<TimePoint> after) {
    return StoreReads::newestFile(chatsDir, after, [](std::string_view name) {
        return name.starts_with("session-") && name.ends_with(".json");
    });
}

Conversation readRecent(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    Conversation conversation{
        dot == std::string::npos || dot == 0 ? name : name.substr(0, dot), std::nullopt, {}};
    const auto root = StoreReads::readWholeObject(path);
    if (!root)
        return conversation;
    if (const auto id = recordTextMember(&*root, "sessionId"))
        conversation.sessionId = std::string(*id);
    conversation.model = ownedRecordText(recordTextMember(&*root, "model"));
    const JSONValue* messages = recordMember(&*root, "messages");
    // Only a list of objects is a conversation; one element of another kind voids it.
    if (!messages || !messages->is_array() ||
        !std::all_of(messages->begin(), messages->end(),
                     [](const JSONValue& each) { return each.is_object(); }))
        return conversation;
    for (const JSONValue& message : *messages) {
        auto text = StoreReads::extractTextContent(recordMember(&message, "content"));
        if (!text)
            continue;
        const auto type = recordTextMember(&message, "type");
        conversation.messages.emplace_back(type && lowercased(*type) == "user", std::move(*text));
    }
    if (conversation.messages.size() > geminiMessagesKept)
        conversation.messages.erase(conversation.messages.begin(),
                                    conversation.messages.end() - geminiMessagesKept);
    return conversation;
}

} // namespace vidav::GeminiSessionStore
