// Codex permission asks: the open asks of one scan, whether they reach a person, the rights they name, and
// the output rows that answer them found without parsing every line.
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/CodeModeScript.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

#include <algorithm>

namespace vidav {
namespace {

using namespace transcript_json;

constexpr std::string_view permissionToolCall = "tools.request_permissions";

bool hasPendingCall(const std::vector<CodexPermissionAsk>& asks, std::string_view callId) {
    return std::ranges::any_of(asks, [&](const CodexPermissionAsk& ask) { return ask.callId == callId; });
}

} // namespace

void JSONLTailer::PermissionScan::ask(const std::string& callId, std::vector<CodexPermissionKind> kinds) {
    if (reachesPerson != true || hasPendingCall(pendingAsks, callId))
        return;
    pendingAsks.push_back({.callId = callId, .kinds = std::move(kinds)});
    sawAsk = true;
}

void JSONLTailer::PermissionScan::output(const std::string& callId) {
    const auto open = std::ranges::find(pendingAsks, callId, &CodexPermissionAsk::callId);
    if (open == pendingAsks.end())
        return;
    pendingAsks.erase(open);
    answeredCallIds.push_back(callId);
}

void JSONLTailer::PermissionScan::dropPending() {
    if (pendingAsks.empty())
        return;
    pendingAsks.clear();
    asksCleared = true;
}

std::optional<CodexPermissionAskSignal> JSONLTailer::PermissionScan::signal() const {
    if (!sawAsk && answeredCallIds.empty() && !asksCleared)
        return std::nullopt;
    if (!pendingAsks.empty())
        return CodexPermissionAskSignal::asked(pendingAsks.back().callId, pendingAsks.back().kinds);
    if (asksCleared)
        return CodexPermissionAskSignal::cleared();
    return CodexPermissionAskSignal::answered(answeredCallIds);
}

bool JSONLTailer::PermissionScan::namesAStandingCall(std::string_view line) const {
    return std::ranges::any_of(pendingAsks, [&](const CodexPermissionAsk& ask) {
        const std::size_t quoted = ask.callId.size() + 2;
        for (auto at = line.find(ask.callId); at != std::string_view::npos;
             at = line.find(ask.callId, at + 1))
            if (at > 0 && at - 1 + quoted <= line.size() && line[at - 1] == '"' &&
                line[at + ask.callId.size()] == '"')
                return true;
        return false;
    });
}

void JSONLTailer::applyCodexPermissionOutputRow(std::string_view line, PermissionScan& permission) {
    const auto record = parseJSONQuietly(line);
    if (!record || recordTextMember(&*record, "type") != "response_item")
        return;
    const JSONValue* payload = recordObjectMember(&*record, "payload");
    const auto type = recordTextMember(payload, "type");
    if (type != "custom_tool_call_output" && type != "function_call_output")
        return;
    if (const auto callId = recordTextMember(payload, "call_id"))
        permission.output(std::string(*callId));
}

std::optional<bool> JSONLTailer::codexPermissionAskReachesPerson(const JSONValue* turnContext) {
    const auto reviewerText = recordTextMember(turnContext, "approvals_reviewer");
    if (!reviewerText)
        return std::nullopt;
    const std::string reviewer = lowercased(trimmed(*reviewerText));
    if (reviewer == "auto_review" || reviewer == "guardian_subagent")
        return false;
    if (reviewer != "user")
        return std::nullopt;
    const JSONValue* policy = recordMember(turnContext, "approval_policy");
    if (const auto policyText = recordText(policy)) {
        const std::string value = lowercased(trimmed(*policyText));
        if (value == "never")
            return false;
        if (value == "on-request" || value == "untrusted")
            return true;
        return std::nullopt;
    }
    if (const JSONValue* granular = recordObjectMember(recordObject(policy), "granular")) {
        const JSONValue* asks = recordMember(granular, "request_permissions");
        if (asks && asks->is_boolean())
            return asks->get<bool>();
    }
    return std::nullopt;
}

std::vector<CodexPermissionKind> JSONLTailer::codexPermissionKinds(const JSONValue* arguments) {
    const auto object = recordObjectOrText(arguments);
    const JSONValue* permissions = object ? recordObjectMember(&*object, "permissions") : nullptr;
    if (!permissions)
        return {};
    std::vector<CodexPermissionKind> kinds;
    // false still names the right: the call asks about it.
    if (const JSONValue* network = recordMember(permissions, "network"); network && !network->is_null())
        kinds.push_back(CodexPermissionKind::network);
    if (const JSONValue* files = recordMember(permissions, "file_system"); files && !files->is_null())
        kinds.push_back(CodexPermissionKind::fileSystem);
    return kinds;
}

std::optional<std::vector<CodexPermissionKind>>
JSONLTailer::codexPermissionKindsFromCodeModeSource(std::string_view source) {
    const CodeModeScript script(source);
    bool sawCall = false;
    bool network = false;
    bool fileSystem = false;
    for (auto at = script.nextCode(permissionToolCall, 0); at;
         at = script.nextCode(permissionToolCall, *at + permissionToolCall.size())) {
        const std::size_t next = script.skipTrivia(*at + permissionToolCall.size());
        if (next >= source.size() || source[next] != '(')
            continue;
        sawCall = true;
        const auto keys = script.permissionKeys(next + 1);
        network = network || keys.contains("network");
        fileSystem = fileSystem || keys.contains("file_system");
    }
    if (!sawCall)
        return std::nullopt;
    std::vector<CodexPermissionKind> kinds;
    if (network)
        kinds.push_back(CodexPermissionKind::network);
    if (fileSystem)
        kinds.push_back(CodexPermissionKind::fileSystem);
    return kinds;
}

} // namespace vidav
