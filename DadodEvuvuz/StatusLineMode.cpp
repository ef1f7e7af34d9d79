#include "DadodEvuvuz/StatusLineMode.h"

#include "DadodEvuvuz/HookDeadline.h"
#include "DadodEvuvuz/HookSocket.h"
#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace vidav {
namespace {

constexpr std::chrono::seconds inputLimit{5};
constexpr std::size_t maxSessionIdCodePoints = 128;

std::optional<std::string_view> environmentValue(const EnvironmentVariables& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

/// Code points of UTF-8 text: every byte that does not continue a sequence starts one (a stray byte counts
/// as one).
std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// Feeds `payload` to the command's input and closes it. A command that stops reading ends the write with
/// EPIPE (the bridge ignores SIGPIPE), which is no error here.
void feed(int descriptor, const std::shared_ptr<const std::string>& payload, std::atomic<bool>& done) {
    std::size_t written = 0;
    while (written < payload->size()) {
        const ssize_t count = ::write(descriptor, payload->data() + written, payload->size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    done.store(true);
}

} // namespace

std::optional<std::string> statusLineThenCommand(std::span<const std::string> arguments) {
    for (std::size_t index = 0; index < arguments.size(); ++index)
        if (arguments[index] == "--then")
            return index + 1 < arguments.size() ? trimmedNonEmpty(arguments[index + 1]) : std::nullopt;
    return std::nullopt;
}

void runThen(const std::optional<std::string>& command, std::string_view payload) {
    if (!command)
        return;
    // The command writes straight to the agent; the bridge ignores SIGPIPE and its deadline uses SIGALRM,
    // which the command gets at their defaults, as if the agent had started it.
    const auto started = startChild({"/bin/sh", {"-c", *command}, environmentWith({})},
                                    ChildOutput::inherited, ChildOutput::inherited, ChildInput::pipe);
    if (!started)
        return;
    ::close(started->pidfd);
    // The thread owns what it writes: a background process of the command may hold its input open without
    // reading, and the bridge must not wait for that.
    auto shared = std::make_shared<const std::string>(payload);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread writer(
        [descriptor = started->standardInput, shared, done] { feed(descriptor, shared, *done); });
    reapChild(started->pid);
    if (done->load())
        writer.join();
    else
        writer.detach();
}

std::string statusLineHomeDir(const EnvironmentVariables& environment,
                              const std::function<std::string()>& systemHomeDir) {
    std::string home = trimmed(environmentValue(environment, "HOME").value_or(""));
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.starts_with('/') && home != "/")
        return home;
    return systemHomeDir();
}

std::string statusLineConfigDir(const EnvironmentVariables& environment, std::string_view homeDir) {
    return ClaudeConfigPaths::resolve(std::nullopt, environmentValue(environment, "CLAUDE_CONFIG_DIR"),
                                      homeDir, isDirectory);
}

bool statusLineHasExplicitConfigDir(const EnvironmentVariables& environment, std::string_view homeDir) {
    return ClaudeConfigPaths::normalized(environmentValue(environment, "CLAUDE_CONFIG_DIR"), homeDir)
        .has_value();
}

std::optional<std::string>
statusLineAccountUuid(std::string_view configDir, std::string_view homeDir, bool explicitConfigDir,
                      const std::function<std::optional<std::string>(const std::string&)>& readFile) {
    const std::string folderFile = precomposed(configDir) + "/.claude.json";
    std::optional<std::string> bytes;
    if (!explicitConfigDir)
        bytes = readFile(precomposed(homeDir) + "/.claude.json");
    if (!bytes)
        bytes = readFile(folderFile);
    if (!bytes)
        return std::nullopt;
    const auto parsed = AccountUsageParser::parseIdentity(*bytes);
    const auto* identity = std::get_if<AccountIdentity>(&parsed);
    if (identity == nullptr || identity->accountUuid.empty())
        return std::nullopt;
    return identity->accountUuid;
}

std::optional<std::string> statusLineSessionId(std::string_view payload) {
    const auto parsed = parseJSON(payload);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const JSONValue* value = jsonMember(*parsed, "session_id");
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    auto sessionId = trimmedNonEmpty(value->get_ref<const std::string&>());
    if (!sessionId || codePointCount(*sessionId) > maxSessionIdCodePoints)
        return std::nullopt;
    return sessionId;
}

void recordRateLimits(const BridgeDebugLog& debugLog, std::string_view payload,
                      const EnvironmentVariables& environment) {
    if (payload.empty())
        return;
    const std::string home =
        statusLineHomeDir(environment, [] { return passwordDatabaseHome().value_or(std::string("/")); });
    const std::string folder = statusLineConfigDir(environment, home);
    const bool explicitConfigDir = statusLineHasExplicitConfigDir(environment, home);
    const auto accountUuid =
        statusLineAccountUuid(folder, home, explicitConfigDir, [](const std::string& path) {
            return readSmallRegularFile(path, AccountUsageParser::maxIdentityFileBytes);
        });
    const bool wrote = UsageBridgeCache::write(payload, folder, home, std::chrono::system_clock::now(),
                                               accountUuid, statusLineSessionId(payload));
    debugLog.append(wrote ? "statusline wrote=true" : "statusline wrote=false");
}

void runStatusLineBridge(const BridgeDebugLog& debugLog, const EnvironmentVariables& environment,
                         std::span<const std::string> arguments) {
    HookDeadline::enter(HookDeadline::Stage::readingInput);
    HookDeadline::arm(inputLimit);
    const std::string input = recvAll(STDIN_FILENO);
    HookDeadline::cancel();
    debugLog.append([&] { return BridgeDebugLog::stdinShapeLine(input.size()); });
    runThen(statusLineThenCommand(arguments), input);
    if (environment.contains("VIDAV_SKIP"))
        return;
    recordRateLimits(debugLog, input, environment);
}

} // namespace vidav
