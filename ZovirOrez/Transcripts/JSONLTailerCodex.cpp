// Codex response items and the person's messages: command-line and asynchronous questions, their answers,
// and which program wrote a rollout.
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/CodexInjectedContext.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vidav {
namespace {

using namespace transcript_json;

constexpr std::size_t codexQuestionTextLimit = 120;
constexpr std::size_t originProbeChunk = 65536;
constexpr std::size_t originProbeMaxLine = 1'999'999;

std::optional<std::string> questionText(const JSONValue* object, std::string_view key) {
    const auto text = recordTextMember(object, key);
    return text ? JSONLTailer::sanitizedCodexText(*text, codexQuestionTextLimit) : std::nullopt;
}

std::optional<CodexQuestionOption> optionFromObject(const JSONValue& element) {
    auto label = questionText(&element, "label");
    if (!label)
        return std::nullopt;
    return CodexQuestionOption{.label = std::move(*label),
                               .description = questionText(&element, "description")};
}

enum class CodexQuestionVariant { synchronous, asynchronous };

std::optional<CodexQuestion> questionFromObject(const JSONValue& object, CodexQuestionVariant variant) {
    CodexQuestion question;
    question.id = ownedRecordText(recordTextMember(&object, "id"));
    question.header = questionText(&object, "header");
    auto text = questionText(&object, "question");
    if (!text && variant == CodexQuestionVariant::asynchronous)
        text = questionText(&object, "title");
    question.question = text.value_or("");
    if (const JSONValue* options = recordMember(&object, "options"); options && options->is_array()) {
        const bool onlyObjects =
            std::ranges::all_of(*options, [](const JSONValue& e) { return e.is_object(); });
        for (const JSONValue& element : *options) {
            if (element.is_object() && (onlyObjects || variant == CodexQuestionVariant::asynchronous)) {
                if (auto option = optionFromObject(element))
                    question.options.push_back(std::move(*option));
            } else if (variant == CodexQuestionVariant::asynchronous && element.is_string()) {
                if (auto label = JSONLTailer::sanitizedCodexText(element.get_ref<const std::string&>(),
                                                                 codexQuestionTextLimit))
                    question.options.push_back({.label = std::move(*label), .description = std::nullopt});
            }
        }
    }
    if (!question.header && question.question.empty() && question.options.empty())
        return std::nullopt;
    return question;
}

std::vector<CodexQuestion> questionsFromArguments(const JSONValue* arguments, CodexQuestionVariant variant) {
    const auto object = recordObjectOrText(arguments);
    if (!object)
        return {};
    const JSONValue* list = recordMember(&*object, "questions");
    if (!list || !list->is_array() ||
        !std::ranges::all_of(*list, [](const JSONValue& e) { return e.is_object(); }))
        return {};
    std::vector<CodexQuestion> questions;
    for (const JSONValue& element : *list)
        if (auto question = questionFromObject(element, variant))
            questions.push_back(std::move(*question));
    return questions;
}

} // namespace

void JSONLTailer::applyCodexResponseItem(const JSONValue& record, ScanResult::Delta& delta,
                                         const std::optional<std::string>& turnID,
                                         PermissionScan& permission) {
    const JSONValue* payload = recordObjectMember(&record, "payload");
    const auto type = recordTextMember(payload, "type");
    if (!type)
        return;
    const auto callId = recordNonEmptyText(payload, "call_id");
    if (*type == "function_call") {
        const auto name = recordTextMember(payload, "name");
        if (!callId || !name)
            return;
        const JSONValue* arguments = recordMember(payload, "arguments");
        if (*name == "request_permissions") {
            permission.ask(*callId, codexPermissionKinds(arguments));
        } else if (*name == "request_user_input_async") {
            auto asked = CodexAsyncQuestionSignal::asked(*callId, codexAsyncQuestions(arguments));
            delta.codexAsyncQuestionEvents.push_back(asked);
            delta.codexAsyncQuestion = std::move(asked);
        } else if (*name == "request_user_input") {
            auto questions = codexQuestions(arguments);
            delta.codexQuestionEvents.push_back(
                CodexQuestionLifecycleEvent::pending(*callId, questions, turnID));
            delta.codexQuestion = CodexQuestionSignal::pending(*callId, std::move(questions));
        }
    } else if (*type == "function_call_output") {
        if (!callId)
            return;
        permission.output(*callId);
        const JSONValue* output = recordMember(payload, "output");
        if (const auto human = codexNativeOutputHasHumanAnswers(output))
            delta.codexQuestionEvents.push_back(CodexQuestionLifecycleEvent::output(*callId, *human));
        const bool otherPending = delta.codexQuestion &&
                                  delta.codexQuestion->kind == CodexQuestionSignal::Kind::pending &&
                                  delta.codexQuestion->callId != *callId;
        if (!otherPending && codexOutputCarriesAnswers(output))
            delta.codexQuestion = CodexQuestionSignal::answered(*callId);
    } else if (*type == "message") {
        if (recordTextMember(payload, "role") != "user")
            return;
        const JSONValue* content = recordMember(payload, "content");
        if (!content || !content->is_array())
            return;
        for (const JSONValue& element : *content) {
            const auto text = recordTextMember(&element, "text");
            if (!text)
                continue;
            if (const auto ids = CodexInjectedContext::questionReplyCallIds(*text)) {
                applyCodexAsyncReply(*ids, delta);
                return;
            }
        }
    } else if (*type == "custom_tool_call") {
        if (!callId || recordTextMember(payload, "name") != "exec")
            return;
        const auto input = recordTextMember(payload, "input");
        if (!input)
            return;
        if (auto kinds = codexPermissionKindsFromCodeModeSource(*input))
            permission.ask(*callId, std::move(*kinds));
    } else if (*type == "custom_tool_call_output") {
        if (callId)
            permission.output(*callId);
    }
}

void JSONLTailer::applyCodexUserMessage(const std::optional<std::string>& text,
                                        const std::optional<std::string>& kind, ScanResult::Delta& delta,
                                        PermissionScan& permission) {
    if (!text || trimmed(*text).empty())
        return;
    if (const auto ids = CodexInjectedContext::questionReplyCallIds(*text)) {
        applyCodexAsyncReply(*ids, delta);
        return;
    }
    if ((kind && *kind != "plain") || CodexInjectedContext::isInjectedWrapper(*text))
        return;
    // The person has spoken: whatever the agent was still asking is moot.
    permission.dropPending();
    delta.codexAsyncAsksCleared = true;
    delta.codexAsyncQuestionEvents.push_back(CodexAsyncQuestionSignal::cleared());
    if (!delta.codexAsyncQuestion ||
        delta.codexAsyncQuestion->kind != CodexAsyncQuestionSignal::Kind::replied)
        delta.codexAsyncQuestion = CodexAsyncQuestionSignal::cleared();
}

void JSONLTailer::applyCodexAsyncReply(const std::vector<std::string>& callIds, ScanResult::Delta& delta) {
    if (callIds.empty()) {
        delta.codexAsyncQuestionEvents.push_back(CodexAsyncQuestionSignal::cleared());
        if (!delta.codexAsyncQuestion ||
            delta.codexAsyncQuestion->kind != CodexAsyncQuestionSignal::Kind::replied)
            delta.codexAsyncQuestion = CodexAsyncQuestionSignal::cleared();
        return;
    }
    delta.codexAsyncQuestionEvents.push_back(CodexAsyncQuestionSignal::replied(callIds));
    auto& current = delta.codexAsyncQuestion;
    if (current && current->kind == CodexAsyncQuestionSignal::Kind::replied) {
        for (const std::string& id : callIds)
            if (std::ranges::find(current->callIds, id) == current->callIds.end())
                current->callIds.push_back(id);
    } else if (current && current->kind == CodexAsyncQuestionSignal::Kind::asked) {
        if (std::ranges::find(callIds, current->callId) != callIds.end())
            current = CodexAsyncQuestionSignal::replied(callIds);
    } else {
        current = CodexAsyncQuestionSignal::replied(callIds);
    }
}

std::vector<CodexQuestion> JSONLTailer::codexQuestions(const JSONValue* arguments) {
    return questionsFromArguments(arguments, CodexQuestionVariant::synchronous);
}

std::vector<CodexQuestion> JSONLTailer::codexAsyncQuestions(const JSONValue* arguments) {
    return questionsFromArguments(arguments, CodexQuestionVariant::asynchronous);
}

std::optional<bool> JSONLTailer::codexNativeOutputHasHumanAnswers(const JSONValue* output) {
    const auto object = recordObjectOrText(output);
    if (!object)
        return std::nullopt;
    const JSONValue* answers = recordObjectMember(&*object, "answers");
    if (!answers)
        return std::nullopt;
    bool anyAnswer = false;
    for (const JSONValue& entry : *answers) {
        const JSONValue* texts = recordMember(&entry, "answers");
        if (!entry.is_object() || !texts || !texts->is_array())
            return std::nullopt;
        for (const JSONValue& text : *texts) {
            if (!text.is_string())
                return std::nullopt;
            if (!trimmed(text.get_ref<const std::string&>()).empty())
                anyAnswer = true;
        }
    }
    return anyAnswer;
}

bool JSONLTailer::codexOutputCarriesAnswers(const JSONValue* output) {
    const auto object = recordObjectOrText(output);
    return object && recordObjectMember(&*object, "answers") != nullptr;
}

std::optional<bool> JSONLTailer::codexRolloutDesktopAnswer(int fd) {
    if (fd < 0)
        return std::nullopt;
    std::vector<char> chunk(originProbeChunk);
    std::string line;
    off_t offset = 0;
    for (;;) {
        if (line.size() > originProbeMaxLine)
            return std::nullopt;
        ssize_t got = 0;
        do
            got = ::pread(fd, chunk.data(), chunk.size(), offset);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return std::nullopt;
        const std::string_view read(chunk.data(), static_cast<std::size_t>(got));
        if (const auto newline = read.find('\n'); newline != std::string_view::npos) {
            line.append(read.substr(0, newline));
            return codexFirstLineDesktopAnswer(line);
        }
        line.append(read);
        offset += got;
    }
}

std::optional<bool> JSONLTailer::codexFirstLineDesktopAnswer(std::string_view line) {
    const auto record = parseJSONQuietly(line);
    if (!record || !record->is_object() || recordTextMember(&*record, "type") != "session_meta")
        return std::nullopt;
    const JSONValue* payload = recordObjectMember(&*record, "payload");
    if (!payload)
        return std::nullopt;
    return isCodexAppOriginator(ownedRecordText(recordTextMember(payload, "originator")));
}

} // namespace vidav
