#include "ZovirOrez/Session/StatusModel.h"

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {
namespace {

void putOptional(JSONValue& object, const char* key, const std::optional<std::string>& value) {
    if (value)
        object[key] = *value;
}

/// Trimmed, or absent when nothing is left.
std::optional<std::string> trimmedOrAbsent(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return trimmedNonEmpty(*text);
}

} // namespace

bool isActive(AgentActivity activity) {
    return bucket(activity) != StatusBucket::idle;
}

StatusBucket bucket(AgentActivity activity) {
    switch (activity) {
    case AgentActivity::working:
    case AgentActivity::workingBackground:
        return StatusBucket::running;
    case AgentActivity::needsInput:
        return StatusBucket::needsYou;
    case AgentActivity::finishedFlare:
    case AgentActivity::idle:
        return StatusBucket::idle;
    }
    return StatusBucket::idle;
}

std::string normalizedErrorKind(std::string_view errorKind) {
    // Trimming comes first: a leading or trailing "_" becomes a space only afterwards, and stays.
    std::string text = trimmed(errorKind);
    std::replace(text.begin(), text.end(), '_', ' ');
    return lowercased(text);
}

// MARK: - OpenPrompt

JSONValue OpenPrompt::toJSON() const {
    JSONValue json = JSONValue::object();
    json["id"] = id;
    json["kind"] = rawValue(kind);
    json["origin"] = rawValue(origin);
    json["openedAt"] = encodeDate(openedAt);
    return json;
}

void OpenPrompt::decodeFields(JSONReader& reader) {
    reader.required("id", id);
    reader.required("kind", kind);
    reader.required("origin", origin);
    reader.required("openedAt", openedAt);
}

JSONDecoded<OpenPrompt> OpenPrompt::fromJSON(const JSONValue& json) {
    return decodeJSON<OpenPrompt>(json);
}

// MARK: - FailureInfo

JSONValue FailureInfo::toJSON() const {
    JSONValue json = JSONValue::object();
    json["reason"] = reason;
    putOptional(json, "recoveryHint", recoveryHint);
    json["occurredAt"] = encodeDate(occurredAt);
    return json;
}

void FailureInfo::decodeFields(JSONReader& reader) {
    reader.required("reason", reason);
    reader.optional("recoveryHint", recoveryHint);
    reader.required("occurredAt", occurredAt);
}

JSONDecoded<FailureInfo> FailureInfo::fromJSON(const JSONValue& json) {
    return decodeJSON<FailureInfo>(json);
}

// MARK: - LimitStall

std::optional<LimitStall> LimitStall::make(const std::optional<std::string>& errorToken,
                                           const std::optional<std::string>& sentence,
                                           const std::optional<std::string>& window, TimePoint occurredAt,
                                           Source source) {
    if (!errorToken || normalizedErrorKind(*errorToken) != "rate limit")
        return std::nullopt;
    auto trimmedSentence = trimmedOrAbsent(sentence);
    if (!trimmedSentence)
        return std::nullopt;
    return LimitStall{std::move(*trimmedSentence), trimmedOrAbsent(window), occurredAt, source};
}

JSONValue LimitStall::toJSON() const {
    JSONValue json = JSONValue::object();
    json["sentence"] = sentence;
    putOptional(json, "window", window);
    json["occurredAt"] = encodeDate(occurredAt);
    json["source"] = rawValue(source);
    return json;
}

void LimitStall::decodeFields(JSONReader& reader) {
    reader.required("sentence", sentence);
    reader.optional("window", window);
    reader.required("occurredAt", occurredAt);
    reader.required("source", source);
}

JSONDecoded<LimitStall> LimitStall::fromJSON(const JSONValue& json) {
    return decodeJSON<LimitStall>(json);
}

// MARK: - ServerWait

std::optional<ServerWait> ServerWait::make(const std::optional<std::string>& errorToken,
                                           const std::optional<std::string>& sentence, TimePoint occurredAt,
                                           Source source) {
    if (!errorToken || normalizedErrorKind(*errorToken) != "server error")
        return std::nullopt;
    return ServerWait{trimmedOrAbsent(sentence), occurredAt, source};
}

JSONValue ServerWait::toJSON() const {
    JSONValue json = JSONValue::object();
    putOptional(json, "sentence", sentence);
    json["occurredAt"] = encodeDate(occurredAt);
    json["source"] = rawValue(source);
    return json;
}

void ServerWait::decodeFields(JSONReader& reader) {
    reader.optional("sentence", sentence);
    reader.required("occurredAt", occurredAt);
    reader.required("source", source);
}

JSONDecoded<ServerWait> ServerWait::fromJSON(const JSONValue& json) {
    return decodeJSON<ServerWait>(json);
}

// MARK: - ReapedSubagentDeath

JSONValue ReapedSubagentDeath::toJSON() const {
    JSONValue json = JSONValue::object();
    json["agentType"] = agentType;
    json["reason"] = reason;
    json["pinned"] = pinned;
    if (sealedAt)
        json["sealedAt"] = encodeDate(*sealedAt);
    json["absorbedByLimit"] = absorbedByLimit;
    json["absorbedByServerError"] = absorbedByServerError;
    return json;
}

void ReapedSubagentDeath::decodeFields(JSONReader& reader) {
    reader.required("agentType", agentType);
    reader.required("reason", reason);
    reader.required("pinned", pinned);
    reader.optional("sealedAt", sealedAt);
    reader.required("absorbedByLimit", absorbedByLimit);
    reader.required("absorbedByServerError", absorbedByServerError);
}

JSONDecoded<ReapedSubagentDeath> ReapedSubagentDeath::fromJSON(const JSONValue& json) {
    return decodeJSON<ReapedSubagentDeath>(json);
}

// MARK: - BackgroundTask

JSONValue BackgroundTask::toJSON() const {
    JSONValue json = JSONValue::object();
    json["toolUseId"] = toolUseId;
    putOptional(json, "backgroundTaskId", backgroundTaskId);
    json["description"] = description;
    json["startedAt"] = encodeDate(startedAt);
    json["mintedFromPromotionProse"] = mintedFromPromotionProse;
    json["survivedRestatement"] = survivedRestatement;
    json["isMonitor"] = isMonitor;
    return json;
}

void BackgroundTask::decodeFields(JSONReader& reader) {
    reader.required("toolUseId", toolUseId);
    reader.optional("backgroundTaskId", backgroundTaskId);
    reader.required("description", description);
    reader.required("startedAt", startedAt);
    reader.required("mintedFromPromotionProse", mintedFromPromotionProse);
    reader.required("survivedRestatement", survivedRestatement);
    reader.required("isMonitor", isMonitor);
}

JSONDecoded<BackgroundTask> BackgroundTask::fromJSON(const JSONValue& json) {
    return decodeJSON<BackgroundTask>(json);
}

} // namespace vidav
