#include "Vidav/Installer/ClaudeHooks.h"

#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/JSONMinimalEditor.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace vidav::ConfigInstaller {
namespace {

namespace fs = std::filesystem;

std::string_view stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = jsonMember(object, key);
    return member && member->is_string() ? std::string_view(member->get_ref<const std::string&>())
                                         : std::string_view();
}

/// The entries of a group, when `element` is one (its "hooks" is an array of objects).
const JSONValue* groupEntries(const JSONValue& element) {
    const JSONValue* entries = jsonMember(element, "hooks");
    return entries && isArrayOfObjects(*entries) ? entries : nullptr;
}

bool isOurEntry(const JSONValue& entry, CommandOwner owner = HookId::isOurs) {
    return owner(stringMember(entry, "command"));
}

JSONValue ourGroup(long long timeout) {
    JSONValue entry = JSONValue::object();
    entry["type"] = "command";
    entry["command"] = std::string(claudeHookCommand);
    entry["timeout"] = timeout;
    JSONValue group = JSONValue::object();
    group["matcher"] = "";
    group["hooks"] = JSONValue::array({entry});
    return group;
}

/// The process's own home folder, which the Claude tool is installed under, whatever home the installer is
/// pointed at.
std::string processHome() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::optional<long long> decimal(std::string_view piece) {
    if (piece.starts_with('+'))
        piece.remove_prefix(1);
    if (piece.empty() || piece == "-")
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

std::vector<long long> versionNumbers(std::string_view version) {
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= version.size()) {
        const std::size_t dot = std::min(version.find('.', start), version.size());
        if (const auto number = decimal(version.substr(start, dot - start)))
            numbers.push_back(*number);
        start = dot + 1;
    }
    return numbers;
}

std::mutex& versionLock() {
    static std::mutex lock;
    return lock;
}

std::optional<std::string>& cachedClaudeVersion() {
    static std::optional<std::string> version;
    return version;
}

/// Whether every event of `events` has a group holding the wrapper command (time-outs and matchers aside).
bool holdsEveryEvent(const JSONValue& hooks, const std::vector<AgentHookEvent>& events) {
    return std::ranges::all_of(events, [&](const AgentHookEvent& event) {
        const JSONValue* groups = jsonMember(hooks, event.first);
        if (!groups || !isArrayOfObjects(*groups) || groups->empty())
            return false;
        return std::ranges::any_of(*groups, [](const JSONValue& group) {
            const JSONValue* entries = groupEntries(group);
            return entries && std::ranges::any_of(*entries, [](const JSONValue& entry) {
                       return stringMember(entry, "command") == claudeHookCommand;
                   });
        });
    });
}

} // namespace

bool containsOurHook(const JSONValue& element, CommandOwner owner) {
    if (const JSONValue* entries = groupEntries(element))
        return std::ranges::any_of(*entries,
                                   [owner](const JSONValue& entry) { return isOurEntry(entry, owner); });
    if (const JSONValue* command = jsonMember(element, "command"); command && command->is_string())
        return owner(command->get_ref<const std::string&>());
    if (const JSONValue* bash = jsonMember(element, "bash"); bash && bash->is_string())
        return owner(bash->get_ref<const std::string&>());
    return false;
}

JSONValue removeManagedHookEntries(const JSONValue& hooks, CommandOwner owner) {
    if (!hooks.is_object())
        return hooks;
    JSONValue result = JSONValue::object();
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (!isArrayOfObjects(it.value())) {
            result[it.key()] = it.value();
            continue;
        }
        JSONValue kept = JSONValue::array();
        for (const JSONValue& element : it.value()) {
            if (!containsOurHook(element, owner)) {
                kept.push_back(element);
            } else if (groupEntries(element)) {
                // Our entries leave the group; the user's stay in it, and only an emptied group goes.
                JSONValue group = element;
                JSONValue entries = JSONValue::array();
                for (const JSONValue& entry : *groupEntries(element))
                    if (!isOurEntry(entry, owner))
                        entries.push_back(entry);
                if (!entries.empty()) {
                    group["hooks"] = std::move(entries);
                    kept.push_back(std::move(group));
                }
            }
        }
        if (!kept.empty())
            result[it.key()] = std::move(kept);
    }
    return result;
}

JSONValue removeOurEntriesOfUnlistedEvents(const JSONValue& hooks,
                                           const std::vector<AgentHookEvent>& events) {
    if (!hooks.is_object())
        return hooks;
    JSONValue result = hooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        const bool listed =
            std::ranges::any_of(events, [&](const AgentHookEvent& event) { return event.first == it.key(); });
        if (listed)
            continue;
        JSONValue one = JSONValue::object();
        one[it.key()] = it.value();
        const JSONValue kept = removeManagedHookEntries(one);
        if (const JSONValue* left = jsonMember(kept, it.key()))
            result[it.key()] = *left;
        else
            result.erase(it.key());
    }
    return result;
}

bool dropsEntriesOfUnlistedEvents(const CLIConfig& cli) {
    return cli.source == "droid";
}

bool hasStaleAsyncKey(const JSONValue& hooks) {
    if (!hooks.is_object())
        return false;
    for (const JSONValue& groups : hooks) {
        if (!isArrayOfObjects(groups))
            continue;
        for (const JSONValue& group : groups) {
            const JSONValue* entries = groupEntries(group);
            if (entries && std::ranges::any_of(*entries, [](const JSONValue& entry) {
                    return isOurEntry(entry) && entry.contains("async");
                }))
                return true;
        }
    }
    return false;
}

std::optional<std::string> detectClaudeVersion() {
    {
        std::scoped_lock hold(versionLock());
        if (cachedClaudeVersion())
            return cachedClaudeVersion();
    }
    std::string tool;
    for (const std::string& candidate :
         {processHome() + "/.local/bin/claude", std::string("/usr/local/bin/claude")}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
            tool = candidate;
            break;
        }
    }
    if (tool.empty())
        return std::nullopt;
    const auto output = ProcessRunner::run(tool, {"--version"}, std::nullopt, 5.0);
    if (!output || !isValidUTF8(*output))
        return std::nullopt;
    const std::string text = trimmed(*output);
    const std::string version = text.substr(0, text.find(' '));
    if (version.empty())
        return std::nullopt;
    std::scoped_lock hold(versionLock());
    cachedClaudeVersion() = version;
    return version;
}

void resetClaudeVersionCache() {
    std::scoped_lock hold(versionLock());
    cachedClaudeVersion().reset();
}

bool versionAtLeast(std::string_view installed, std::string_view minimum) {
    const auto have = versionNumbers(installed);
    const auto need = versionNumbers(minimum);
    for (std::size_t k = 0; k < std::max(have.size(), need.size()); ++k) {
        const long long a = k < have.size() ? have[k] : 0;
        const long long b = k < need.size() ? need[k] : 0;
        if (a != b)
            return a > b;
    }
    return true;
}

std::vector<AgentHookEvent> compatibleEvents(const CLIConfig& cli,
                                             const std::optional<std::string>& installedVersion) {
    std::vector<AgentHookEvent> supported;
    for (const AgentHookEvent& event : cli.events) {
        const auto minimum = cli.versionedEvents.find(event.first);
        if (minimum == cli.versionedEvents.end() ||
            (installedVersion && versionAtLeast(*installedVersion, minimum->second)))
            supported.push_back(event);
    }
    return supported;
}

std::vector<AgentHookEvent> eventsToInstall(const CLIConfig& cli) {
    if (!cli.versionedEvents.empty() && cli.source == "claude")
        return compatibleEvents(cli, detectClaudeVersion());
    return cli.events;
}

bool installClaudeHooks(const CLIConfig& cli, const std::optional<std::vector<AgentHookEvent>>& events) {
    const fs::path path = cli.fullPath();
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);

    const std::vector<AgentHookEvent> list = events ? *events : eventsToInstall(cli);

    enum class Outcome { current, refused, rewritten } outcome = Outcome::refused;
    const auto result = AgentFile::update(
        path,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            outcome = Outcome::refused;
            const std::string text = current.value_or("");
            JSONValue root = JSONValue::object();
            if (!text.empty()) {
                auto parsed = parseJSONText(text);
                if (!parsed)
                    return std::nullopt;
                root = std::move(*parsed);
            } else if (current && !isValidUTF8(text)) {
                return std::nullopt;
            }
            // A "hooks" or an event the user holds in another shape is theirs to fix; replacing it would lose
            // it.
            if (hookShapeRefusal(root, {cli.configKey}, list))
                return std::nullopt;
            const JSONValue* member = jsonMember(root, cli.configKey);
            const JSONValue hooks = member ? *member : JSONValue::object();
            if (holdsEveryEvent(hooks, list) && !hasStaleAsyncKey(hooks)) {
                outcome = Outcome::current;
                return std::nullopt;
            }
            JSONValue rebuilt = removeManagedHookEntries(hooks);
            for (const AgentHookEvent& event : list) {
                JSONValue groups = rebuilt.contains(event.first) ? rebuilt[event.first] : JSONValue::array();
                groups.push_back(ourGroup(event.second));
                rebuilt[event.first] = std::move(groups);
            }
            auto edited =
                JSONMinimalEditor::setTopLevelValue(text.empty() ? "{}\n" : text, cli.configKey, rebuilt);
            if (edited)
                outcome = Outcome::rewritten;
            return edited;
        },
        0644);
    return result.has_value() && outcome != Outcome::refused;
}

} // namespace vidav::ConfigInstaller
