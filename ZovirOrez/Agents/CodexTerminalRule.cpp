#include "ZovirOrez/Agents/CodexTerminalRule.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {
namespace {

/// A kernel-reported path, standardized and lower-cased. Such paths are absolute, so no home is needed.
std::string normalizedPath(std::string_view path) {
    return lowercased(standardizedPath(path, ""));
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool isBundleName(std::string_view component) {
    return component.size() >= 5 && component.ends_with(".app");
}

/// What may follow "<bundle>/contents/resources/" for a Codex executable the app ships.
bool isShippedCodexLocation(std::span<const std::string_view> rest) {
    using Parts = std::vector<std::string_view>;
    const Parts tail(rest.begin(), rest.end());
    if (tail == Parts{"codex"} || tail == Parts{"codex-cli", "bin", "codex"})
        return true;
    return tail.size() == 5 && tail[0] == "codex-cli" && isBundleName(tail[1]) && tail[2] == "contents" &&
           tail[3] == "macos" && tail[4] == "codex";
}

std::optional<std::size_t> trackedIndex(std::int32_t trackedPID, CodexHookProvenance::Ancestry ancestry) {
    const auto found = std::ranges::find(ancestry, trackedPID, &AncestorProcess::pid);
    if (found == ancestry.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - ancestry.begin());
}

} // namespace

std::optional<std::string> CodexHookProvenance::appOuterBundle(std::string_view codexExecutablePath) {
    const std::string path = normalizedPath(codexExecutablePath);
    const auto parts = components(path);
    if (parts.empty() || parts.back() != "codex")
        return std::nullopt;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (!isBundleName(parts[index]))
            continue;
        const std::span<const std::string_view> after(parts.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                                      parts.end());
        if (after.size() < 3 || after[0] != "contents" || after[1] != "resources" ||
            !isShippedCodexLocation(after.subspan(2)))
            continue;
        std::string bundle;
        for (std::size_t part = 0; part <= index; ++part)
            bundle.append("/").append(parts[part]);
        return bundle;
    }
    return std::nullopt;
}

bool CodexHookProvenance::appRunsTrackedHost(std::int32_t trackedPID, Ancestry ancestry) {
    const auto index = trackedIndex(trackedPID, ancestry);
    if (!index || !ancestry[*index].executablePath)
        return false;
    const auto bundle = appOuterBundle(*ancestry[*index].executablePath);
    if (!bundle)
        return false;
    const std::string prefix = *bundle + "/contents/macos/";
    return std::ranges::any_of(ancestry.subspan(*index), [&](const AncestorProcess& entry) {
        return entry.executablePath && normalizedPath(*entry.executablePath).starts_with(prefix);
    });
}

CodexTerminalRule::HookHost
CodexHookProvenance::classify(std::int32_t trackedPID, Ancestry ancestry,
                              const std::optional<std::vector<std::string>>& trackedArguments) {
    if (appRunsTrackedHost(trackedPID, ancestry) && trackedArguments &&
        std::ranges::find(*trackedArguments, std::string_view("--managed-daemon")) == trackedArguments->end())
        return CodexTerminalRule::HookHost::app;
    return CodexTerminalRule::HookHost::terminal;
}

bool CodexHookProvenance::isDaemonHosted(std::int32_t trackedPID, Ancestry ancestry,
                                         const ArgumentsReader& arguments) {
    const auto index = trackedIndex(trackedPID, ancestry);
    if (!index)
        return false;
    for (const AncestorProcess& entry : ancestry.subspan(*index)) {
        if (!entry.executablePath)
            continue;
        if (isManagedDaemonPackage(*entry.executablePath))
            return true;
        const std::string path = normalizedPath(*entry.executablePath);
        const auto parts = components(path);
        if (parts.empty() || parts.back() != "codex")
            continue;
        if (const auto argv = arguments(entry.pid); argv && CodexArgv::isManagedDaemon(*argv))
            return true;
    }
    return false;
}

bool CodexHookProvenance::isManagedDaemonPackage(std::string_view executablePath) {
    const std::string path = normalizedPath(executablePath);
    const auto parts = components(path);
    for (std::size_t index = 0; index + 1 < parts.size(); ++index)
        if (parts[index] == "packages" && parts[index + 1] == "app-server-daemon")
            return true;
    return false;
}

namespace {

const JSONValue* payloadMember(const JSONValue& payload, std::string_view key) {
    if (!payload.is_object())
        return nullptr;
    const auto found = payload.find(key);
    return found == payload.end() ? nullptr : &*found;
}

std::optional<std::string_view> payloadText(const JSONValue& payload, std::string_view key) {
    const JSONValue* value = payloadMember(payload, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return std::string_view(value->get_ref<const std::string&>());
}

} // namespace

bool CodexTerminalRule::isLocalCodexTerminalHook(const JSONValue& payload) {
    if (AgentSources::normalizedSupportedSource(payloadText(payload, "_source")) != "codex")
        return false;
    const auto remoteHost = payloadText(payload, "_remote_host_id");
    if (remoteHost && trimmedNonEmpty(*remoteHost))
        return false;
    const auto bundle = payloadText(payload, "_term_bundle");
    const bool appProvenance = payloadText(payload, hookHostKey) == rawValue(HookHost::app) &&
                               (!bundle || bundle->empty() || *bundle == codexAppBundleId);
    return !appProvenance;
}

bool CodexTerminalRule::isProtectedAsk(const JSONValue& payload) {
    const JSONValue* stamp = payloadMember(payload, terminalAskKey);
    if (stamp != nullptr && stamp->is_boolean() && stamp->get<bool>())
        return true;
    return isLocalCodexTerminalHook(payload);
}

std::optional<bool> CodexTerminalRule::daemonReading(const JSONValue& payload) {
    if (!isLocalCodexTerminalHook(payload))
        return std::nullopt;
    const JSONValue* reading = payloadMember(payload, hookDaemonKey);
    if (reading == nullptr || !reading->is_boolean())
        return std::nullopt;
    return reading->get<bool>();
}

std::optional<std::string> CodexTerminalRule::writerLockThreadId(std::string_view path) {
    const auto parts = components(path);
    if (parts.size() < 2 || parts[parts.size() - 2] != "thread-writer-locks")
        return std::nullopt;
    constexpr std::string_view suffix = ".lock";
    const std::string_view last = parts.back();
    if (!last.ends_with(suffix) || last.size() == suffix.size())
        return std::nullopt;
    return std::string(last.substr(0, last.size() - suffix.size()));
}

} // namespace vidav
