#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"

#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptNoise.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <algorithm>
#include <array>

namespace vidav::ClaudeTranscriptRows {
namespace {

using namespace transcript_json;

inline constexpr std::string_view requestOpen = "<USER_REQUEST>";
inline constexpr std::string_view requestClose = "</USER_REQUEST>";

/// The space separators and the tab, in UTF-8: the blanks around a model name, but not its line breaks.
inline constexpr std::array<std::string_view, 18> modelBlanks{" ",
                                                              "\t",
                                                              "\xC2\xA0",
                                                              "\xE1\x9A\x80",
                                                              "\xE2\x80\x80",
                                                              "\xE2\x80\x81",
                                                              "\xE2\x80\x82",
                                                              "\xE2\x80\x83",
                                                              "\xE2\x80\x84",
                                                              "\xE2\x80\x85",
                                                              "\xE2\x80\x86",
                                                              "\xE2\x80\x87",
                                                              "\xE2\x80\x88",
                                                              "\xE2\x80\x89",
                                                              "\xE2\x80\x8A",
                                                              "\xE2\x80\xAF",
                                                              "\xE2\x81\x9F",
                                                              "\xE3\x80\x80"};

std::string_view withoutModelBlanks(std::string_view text) {
    for (bool cut = true; cut && !text.empty();) {
        cut = false;
        for (const std::string_view blank : modelBlanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                cut = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                cut = true;
            }
        }
    }
    return text;
}

/// A model name as written; a placeholder such as "<synthetic>" (also between blanks) names none.
std::optional<std::string> namedModel(const JSONValue& message) {
    const auto model = recordNonEmptyText(&message, "model");
    if (!model)
        return std::nullopt;
    const std::string_view bare = withoutModelBlanks(*model);
    if (bare.starts_with('<') && bare.ends_with('>'))
        return std::nullopt;
    return model;
}

/// The first non-empty "text" element of a content list, untrimmed.
std::optional<std::string> firstTextElement(const JSONValue& content) {
    for (const JSONValue& element : content) {
        if (recordTextMember(&element, "type") != "text")
            continue;
        if (auto text = recordNonEmptyText(&element, "text"))
            return text;
    }
    return std::nullopt;
}

std::string requestText(std::string_view content) {
    if (const auto open = content.find(requestOpen); open != std::string_view::npos) {
        const std::size_t start = open + requestOpen.size();
        if (const auto close = content.find(requestClose, start); close != std::string_view::npos)
            content = content.substr(start, close - start);
    }
    return trimmed(content);
}

/// A row's text: a string content (for the user, the part between request tags), else the first text
/// element of a content list, else, for the assistant only, its thinking.
std::optional<std::string> rowText(const JSONValue& message, bool isUser) {
    const JSONValue* content = recordMember(&message, "content");
    if (const auto text = recordText(content))
        return isUser ? requestText(*text) : trimmed(*text);
    if (content && content->is_array())
        return firstTextElement(*content);
    const auto thinking = recordTextMember(&message, "thinking");
    if (isUser || !thinking)
        return std::nullopt;
    return trimmed(*thinking);
}

} // namespace

TranscriptRows parseTailRows(std::string_view text) {
    TranscriptRows result;
    TranscriptRowCandidates candidates;
    std::size_t position = 0;
    TranscriptReads::forEachRecord(text, [&](const JSONValue& record) {
        ++position;
        if (recordFlag(&record, "isMeta") || JSONLTailer::isErrorRecord(record))
            return;
        const JSONValue* messageObject = recordObjectMember(&record, "message");
        const JSONValue& message = messageObject ? *messageObject : record;
        auto role = recordTextMember(&message, "role");
        if (!role)
            role = recordTextMember(&record, "type");
        if (!role)
            return;
        if (auto model = namedModel(message))
            result.model = std::move(model);
        const std::string lowered = lowercased(*role);
        const bool isUser = lowered == "user" || lowered == "user_input";
        if (!isUser && lowered != "assistant" && lowered != "planner_response")
            return;
        const auto text = rowText(message, isUser);
        if (!text || text->empty() || TranscriptNoise::isMechanical(*text))
            return;
        (isUser ? candidates.user : candidates.assistant).emplace_back(position, *text);
    });
    result.rows = candidates.rows();
    return result;
}

void forEachGrowingWindow(const std::string& path, const std::function<bool(std::string_view)>& take) {
    const auto file = TranscriptTailFile::open(path.c_str());
    if (!file || file->size() == 0)
        return;
    for (std::uint64_t window = firstWindow;; window = std::min(window * windowGrowth, largestWindow)) {
        const std::uint64_t length = std::min(window, file->size());
        std::string bytes;
        if (!file->readRange(file->size() - length, static_cast<std::size_t>(length), bytes))
            return;
        if (length < file->size()) {
            // The window starts inside a line: drop that piece, unless it is all there is.
            if (const auto feed = bytes.find('\n'); feed != std::string::npos)
                bytes.erase(0, feed + 1);
        }
        const auto text = TranscriptReads::decodedWindow(std::move(bytes));
        if (!text || take(*text) || length >= file->size() || window >= largestWindow)
            return;
    }
}

TranscriptRows readRecent(const std::string& path) {
    TranscriptRows best;
    forEachGrowingWindow(path, [&best](std::string_view text) {
        TranscriptRows read = parseTailRows(text);
        if (read.rows.size() > best.rows.size())
            best = std::move(read);
        return best.rows.size() >= TranscriptRows::limit;
    });
    return best;
}

} // namespace vidav::ClaudeTranscriptRows
