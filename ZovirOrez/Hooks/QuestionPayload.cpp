#include "ZovirOrez/Hooks/QuestionPayload.h"

#include "ZovirOrez/Hooks/HookEvent.h"

namespace vidav {

std::optional<QuestionPayload> QuestionPayload::from(const HookEvent& event) {
    const JSONValue& raw = event.rawJSON;
    if (!raw.is_object())
        return std::nullopt;
    auto question = raw.find("question");
    if (question == raw.end() || !question->is_string())
        return std::nullopt;

    QuestionPayload payload;
    payload.question = question->get<std::string>();
    auto options = raw.find("options");
    if (options != raw.end() && options->is_array()) {
        std::vector<std::string> texts;
        bool allText = true;
        for (const JSONValue& option : *options) {
            if (!option.is_string()) {
                allText = false;
                break;
            }
            texts.push_back(option.get<std::string>());
        }
        if (allText)
            payload.options = std::move(texts);
    }
    return payload;
}

} // namespace vidav
