#include "ZovirOrez/Transcripts/KimiWireTranscript.h"

#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <optional>

namespace vidav::KimiWireTranscript {
namespace {

using namespace transcript_json;

/// The text of a list of parts: the "text" of each object part whose "type" is absent, no text, or "text",
/// joined with nothing. Anything but a list (a plain text included) gives the empty text.
std::string kimiTextParts(const JSONValue* value) {
    std::string text;
    if (!value || !value->is_array())
        return text;
    for (const JSONValue& part : *value) {
        if (!part.is_object())
            continue;
        if (const auto type = recordTextMember(&part, "type"); type && *type != "text")
            continue;
        if (const auto partText = recordTextMember(&part, "text"))
            text += *partText;
    }
    return text;
}

/// The assistant text of a part object of type "text".
std::optional<std::string_view> kimiTextPart(const JSONValue* part) {
    if (!recordObject(part) || recordTextMember(part, "type") != "text")
        return std::nullopt;
    return recordTextMember(part, "text");
}

/// One walk over the records: the turn being read and the rows of the turns closed.
class KimiTurns {
public:
    void flush() {
        if (user_ && !user_->empty()) {
            rows_.emplace_back(true, std::move(*user_));
            if (!assistant_.empty())
                rows_.emplace_back(false, std::move(assistant_));
        }
        user_.reset();
        assistant_.clear();
    }

    void read(const JSONValue& record) {
        const JSONValue* message = recordObjectMember(&record, "message");
        if (message && !message->empty()) {
            if (const auto type = recordTextMember(message, "type")) {
                readWireMessage(*type, recordMember(message, "payload"));
                return;
            }
        }
        if (const auto type = recordTextMember(&record, "type"))
            readContextRecord(*type, record);
    }

    std::vector<ChatMessage> rows() {
        flush();
        if (rows_.size() > TranscriptRows::limit)
            rows_.erase(rows_.begin(), rows_.end() - static_cast<std::ptrdiff_t>(TranscriptRows::limit));
        return std::move(rows_);
    }

private:
    void readWireMessage(std::string_view type, const JSONValue* payload) {
        const JSONValue* object = recordObject(payload);
        if (type == "TurnBegin") {
            flush();
            if (object)
                user_ = kimiTextParts(recordMember(object, "user_input"));
        } else if (type == "ContentPart") {
            if (const auto text = kimiTextPart(object))
                assistant_ += *text;
        } else if (type == "TurnEnd") {
            flush();
        }
    }

    void readContextRecord(std::string_view type, const JSONValue& record) {
        if (type == "turn.prompt") {
            flush();
            user_ = kimiTextParts(recordMember(&record, "input"));
        } else if (type == "context.append_message") {
            const JSONValue* message = recordObjectMember(&record, "message");
            if (!message || recordTextMember(message, "role") != "user")
                return;
            // The turn's first user text stands; a later one of the same turn does not replace it.
            std::string text = kimiTextParts(recordMember(message, "content"));
            if (!text.empty() && !user_)
                user_ = std::move(text);
        } else if (type == "context.append_loop_event") {
            const JSONValue* event = recordObjectMember(&record, "event");
            if (!event || recordTextMember(event, "type") != "content.part")
                return;
            if (const auto text = kimiTextPart(recordMember(event, "part")))
                assistant_ += *text;
        }
    }

    std::optional<std::string> user_;
    std::string assistant_;
    std::vector<ChatMessage> rows_;
};

} // namespace

TranscriptRows readRecent(const std::string& path) {
    TranscriptRows read;
    const auto text = TranscriptReads::readTranscriptTail(path, StoreReads::rowWindow);
    if (!text)
        return read;
    KimiTurns turns;
    TranscriptReads::forEachRecord(*text, [&](const JSONValue& record) { turns.read(record); });
    read.rows = turns.rows();
    return read;
}

} // namespace vidav::KimiWireTranscript
