#include "ZovirOrez/Status/StatusModel.h"

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {
namespace {

/// Reads a required enumeration stored as its raw string; an unknown text fails like a wrong type.
template <NamedEnum Enum> JSONDecoded<Enum> requiredRaw(const JSONValue& object, std::string_view key) {
    auto text = requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    auto value = enumFromRaw<Enum>(*text);
    if (!value)
        return std::unexpected(
            JSONDecodeError{"\"" + std::string(key) + "\" holds unknown value \"" + *text + "\""});
    return *value;
}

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

std::optional<StatusBucket> statusBucketFromRaw(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<StatusBucket>(raw);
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

JSONDecoded<OpenPrompt> OpenPrompt::fromJSON(const JSONValue& json) {
    if (auto object = requireObject(json, "an open prompt"); !object)
        return std::unexpected(object.error());
    auto id = requiredString(json, "id");
    if (!id)
        return std::unexpected(id.error());
    auto kind = requiredRaw<PromptKind>(json, "kind");
    if (!kind)
        return std::unexpected(kind.error());
    auto origin = requiredRaw<PromptOrigin>(json, "origin");
    if (!origin)
        return std::unexpected(origin.error());
    auto openedAt = requiredDate(json, "openedAt");
    if (!openedAt)
        return std::unexpected(openedAt.error());
    return OpenPrompt{std::move(*id), *kind, *origin, *openedAt};
}

// MARK: - FailureInfo

JSONValue FailureInfo::toJSON() const {
    JSONValue json = JSONValue::object();
    json["reason"] = reason;
    putOptional(json, "recoveryHint", recoveryHint);
    json["occurredAt"] = encodeDate(occurredAt);
    return json;
}

JSONDecoded<FailureInfo> FailureInfo::fromJSON(const JSONValue& json) {
    if (auto object = requireObject(json, "a failure"); !object)
        return std::unexpected(object.error());
    auto reason = requiredString(json, "reason");
    if (!reason)
        return std::unexpected(reason.error());
    auto hint = optionalString(json, "recoveryHint");
    if (!hint)
        return std::unexpected(hint.error());
    auto occurredAt = requiredDate(json, "occurredAt");
    if (!occurredAt)
        return std::unexpected(occurredAt.error());
    return FailureInfo{std::move(*reason), std::move(*hint), *occurredAt};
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

JSONDecoded<LimitStall> LimitStall::fromJSON(const JSONValue& json) {
    if (auto object = requireObject(json, "a limit stall"); !object)
        return std::unexpected(object.error());
    auto sentence = requiredString(json, "sentence");
    if (!sentence)
        return std::unexpected(sentence.error());
    auto window = optionalString(json, "window");
    if (!window)
        return std::unexpected(window.error());
    auto occurredAt = requiredDate(json, "occurredAt");
    if (!occurredAt)
        return std::unexpected(occurredAt.error());
    auto source = requiredRaw<LimitStall::Source>(json, "source");
    if (!source)
        return std::unexpected(source.error());
    return LimitStall{std::move(*sentence), std::move(*window), *occurredAt, *source};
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

JSONDecoded<ServerWait> ServerWait::fromJSON(const JSONValue& json) {
    if (auto object = requireObject(json, "a server wait"); !object)
        return std::unexpected(object.error());
    auto sentence = optionalString(json, "sentence");
    if (!sentence)
        return std::unexpected(sentence.error());
    auto occurredAt = requiredDate(json, "occurredAt");
    if (!occurredAt)
        return std::unexpected(occurredAt.error());
    auto source = requiredRaw<ServerWait::Source>(json, "source");
    if (!source)
        return std::unexpected(source.error());
    return ServerWait{std::move(*sentence), *occurredAt, *source};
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

JSONDecoded<ReapedSubagentDeath> ReapedSubagentDeath::fromJSON(const JSONValue& json) {
    if (auto object = requireObject(json, "a subagent death"); !object)
        return std::unexpected(object.error());
    auto agentType = requiredString(json, "agentType");
    if (!agentType)
        return std::unexpected(agentType.error());
    auto reason = requiredString(json, "reason");
    if (!reason)
        return std::unexpected(reason.error());
    auto pinned = requiredBool(json, "pinned");
    if (!pinned)
        return std::unexpected(pinned.error());
    auto sealedAt = optionalDate(json, "sealedAt");
    if (!sealedAt)
        return std::unexpected(sealedAt.error());
    auto byLimit = requiredBool(json, "absorbedByLimit");
    if (!byLimit)
        return std::unexpected(byLimit.error());
    auto byServerError = requiredBool(json, "absorbedByServerError");
    if (!byServerError)
        return std::unexpected(byServerError.error());
    return ReapedSubagentDeath{std::move(*agentType), std::move(*reason), *pinned, *sealedAt, *byLimit,
                               *byServerError};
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

JSONDecoded<BackgroundTask> BackgroundTask::fromJSON(const JSONValue& json) {
    if (auto object = requireObject(json, "a background task"); !object)
        return std::unexpected(object.error());
    auto toolUseId = requiredString(json, "toolUseId");
    if (!toolUseId)
        return std::unexpected(toolUseId.error());
    auto backgroundTaskId = optionalString(json, "backgroundTaskId");
    if (!backgroundTaskId)
        return std::unexpected(backgroundTaskId.error());
    auto description = requiredString(json, "description");
    if (!description)
        return std::unexpected(description.error());
    auto startedAt = requiredDate(json, "startedAt");
    if (!startedAt)
        return std::unexpected(startedAt.error());
    auto minted = requiredBool(json, "mintedFromPromotionProse");
    if (!minted)
        return std::unexpected(minted.error());
    auto survived = requiredBool(json, "survivedRestatement");
    if (!survived)
        return std::unexpected(survived.error());
    auto isMonitor = requiredBool(json, "isMonitor");
    if (!isMonitor)
        return std::unexpected(isMonitor.error());
    return BackgroundTask{std::move(*toolUseId),
                          std::move(*backgroundTaskId),
                          std::move(*description),
                          *startedAt,
                          *minted,
                          *survived,
                          *isMonitor};
}

} // namespace vidav
