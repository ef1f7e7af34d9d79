#include "Vidav/Remote/RemoteHookEdits.h"

#include "Vidav/Installer/ClaudeHooks.h"
#include "Vidav/Installer/CodexHooksFeature.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/HermesHooks.h"
#include "Vidav/Installer/JSONMinimalEditor.h"
#include "Vidav/Installer/OpencodePlugin.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "ZovirOrez/Support/Base64.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>

namespace vidav::RemoteHookEdits {

using ConfigInstaller::ManagedHookCommand;
namespace {

/// The remote plugin's file, as every reference to it ends.
constexpr std::string_view remotePluginSegment = "/.vidav/vidav-opencode-remote.js";

/// The file's object, an empty one for a missing or blank file; absent when it holds anything else.
std::optional<JSONValue> objectOf(const std::optional<std::string>& text) {
    if (!text || trimmed(*text).empty())
        return JSONValue::object();
    return ConfigInstaller::parseJSONText(*text);
}

std::string editable(const std::optional<std::string>& text) {
    return !text || trimmed(*text).empty() ? std::string("{}\n") : *text;
}

JSONValue groupValue(const HookGroup& group, std::string_view command) {
    JSONValue entry = JSONValue::object();
    entry["type"] = "command";
    entry["command"] = std::string(command);
    entry["timeout"] = group.timeout;
    JSONValue value = JSONValue::object();
    if (group.matcher)
        value["matcher"] = *group.matcher;
    value["hooks"] = JSONValue::array({entry});
    return value;
}

/// `element` without the remote entries, as the installer's remover leaves a group; absent when nothing of
/// it stays.
std::optional<JSONValue> usersPart(const JSONValue& element) {
    JSONValue one = JSONValue::object();
    one["event"] = JSONValue::array({element});
    const JSONValue kept = ConfigInstaller::removeManagedHookEntries(one, HookId::isOursRemote);
    const JSONValue* list = jsonMember(kept, "event");
    if (!list || list->empty())
        return std::nullopt;
    return (*list)[0];
}

/// An event's list with `fresh` put in and the remote entries taken out.
JSONValue placed(const JSONValue* current, const std::vector<JSONValue>& fresh, Placement placement) {
    JSONValue out = JSONValue::array();
    bool done = false;
    if (current)
        for (const JSONValue& element : *current) {
            if (!ConfigInstaller::containsOurHook(element, HookId::isOursRemote)) {
                out.push_back(element);
                continue;
            }
            if (placement == Placement::inPlace && !done) {
                for (const JSONValue& group : fresh)
                    out.push_back(group);
                done = true;
            }
            if (auto rest = usersPart(element))
                out.push_back(std::move(*rest));
        }
    if (!done)
        for (const JSONValue& group : fresh)
            out.push_back(group);
    return out;
}

} // namespace

std::optional<std::string> withHookGroups(const std::optional<std::string>& text, std::string_view key,
                                          std::string_view command, const std::vector<HookGroup>& groups,
                                          Placement placement) {
    const auto root = objectOf(text);
    if (!root)
        return std::nullopt;
    const JSONValue* member = jsonMember(*root, key);
    JSONValue hooks = JSONValue::object();
    if (member && !member->is_null()) {
        if (!member->is_object())
            return std::nullopt; // the user's own value: never replace it
        hooks = *member;
    }
    // Each event's fresh groups, events in the order they first appear.
    std::vector<std::pair<std::string, std::vector<JSONValue>>> fresh;
    for (const HookGroup& group : groups) {
        auto found =
            std::ranges::find(fresh, group.event, &std::pair<std::string, std::vector<JSONValue>>::first);
        if (found == fresh.end())
            found = fresh.insert(fresh.end(), {group.event, {}});
        found->second.push_back(groupValue(group, command));
    }
    for (const auto& [event, list] : fresh)
        if (const JSONValue* value = jsonMember(hooks, event);
            value && !ConfigInstaller::isArrayOfObjects(*value))
            return std::nullopt;
    JSONValue rebuilt = ConfigInstaller::removeManagedHookEntries(hooks, HookId::isOursRemote);
    for (const auto& [event, list] : fresh)
        rebuilt[event] = placed(jsonMember(hooks, event), list, placement);
    return JSONMinimalEditor::setTopLevelValue(editable(text), key, rebuilt);
}

bool isOurRemotePlugin(const JSONValue& entry) {
    return entry.is_string() &&
           entry.get_ref<const std::string&>().find(remotePluginSegment) != std::string::npos;
}

namespace {

/// One agent whose hooks live in a JSON file under a folder of the home.
struct JSONAgent {
    std::string label;
    std::string source;
    std::string folder;
    std::vector<std::string> commands;
    std::string file;
    std::string key;
    std::vector<HookGroup> groups;
    Placement placement = Placement::appended;
};

std::vector<HookGroup> claudeGroups() {
    constexpr long long wait = ConfigInstaller::kLongTimeout;
    // A question waits for the user as long as a permission request does.
    return {{"UserPromptSubmit", 60, std::nullopt},
            {"PermissionRequest", wait, "*"},
            {"Notification", wait, "*"},
            {"Stop", 60, std::nullopt},
            {"SessionStart", 60, std::nullopt},
            {"SessionEnd", 60, std::nullopt},
            {"PreCompact", 60, "auto"},
            {"PreCompact", 60, "manual"}};
}

JSONAgent claudeLike(std::string label, std::string source, std::string folder,
                     std::vector<std::string> commands) {
    std::string file = folder + "/settings.json";
    return {std::move(label), std::move(source), std::move(folder), std::move(commands),
            std::move(file),  "hooks",           claudeGroups()};
}

constexpr std::string_view codexFolder = "$CODEX_HOME";
constexpr std::string_view opencodeFolder = ".config/opencode";
constexpr std::string_view remotePluginFile = ".vidav/vidav-opencode-remote.js";

/// A user's agent's file under the home, as the stored path gives it ("~/" and the slashes after it taken
/// off); blank when it names nothing.
std::string customFile(const RemoteCustomAgent& agent) {
    std::string_view raw = agent.configPath;
    if (raw.starts_with("~/")) {
        raw.remove_prefix(2);
        while (raw.starts_with('/'))
            raw.remove_prefix(1);
    }
    return std::string(raw);
}

std::string parentOf(const std::string& file) {
    return std::filesystem::path(file).parent_path().string();
}

std::vector<JSONAgent> builtInAgents() {
    return {claudeLike("Claude", "claude", ".claude", {"claude"}),
            claudeLike("Qoder", "qoder", ".qoder", {"qodercli", "qoder"}),
            claudeLike("CodeBuddy", "codebuddy", ".codebuddy", {"codebuddy"})};
}

JSONAgent codexAgent() {
    std::vector<HookGroup> groups;
    for (const char* event : {"SessionStart", "UserPromptSubmit", "Stop"})
        groups.push_back({event, 60, std::nullopt});
    return {"Codex",
            "codex",
            std::string(codexFolder),
            {"codex"},
            std::string(codexFolder) + "/hooks.json",
            "hooks",
            std::move(groups),
            Placement::inPlace};
}

std::optional<JSONAgent> customAgent(const RemoteCustomAgent& agent) {
    const std::string file = customFile(agent);
    if (file.empty())
        return std::nullopt;
    std::vector<HookGroup> groups;
    for (const auto& [event, timeout] : agent.events)
        groups.push_back(
            {event, timeout, agent.format == "claude" ? std::optional<std::string>("*") : std::nullopt});
    return JSONAgent{agent.name, agent.source,    parentOf(file),   {agent.source},
                     file,       agent.configKey, std::move(groups)};
}

/// The host's reading of one file.
struct Read {
    bool error = false;
    std::optional<std::string> bytes;
    std::string real;
    bool isFile = false;
};

class Reading {
public:
    explicit Reading(const JSONValue& reply) : reply_(reply) {}

    bool flag(std::string_view group, const std::string& name) const {
        const JSONValue* map = jsonMember(reply_, group);
        const JSONValue* value = map ? jsonMember(*map, name) : nullptr;
        return value && value->is_boolean() && value->get<bool>();
    }
    bool present(const std::string& folder, const std::vector<std::string>& commands) const {
        return flag("folders", folder) ||
               std::ranges::any_of(commands, [&](const std::string& name) { return flag("commands", name); });
    }
    Read file(const std::string& name) const {
        const JSONValue* files = jsonMember(reply_, "files");
        const JSONValue* entry = files ? jsonMember(*files, name) : nullptr;
        Read read;
        if (!entry || !entry->is_object() || jsonMember(*entry, "error")) {
            read.error = true;
            return read;
        }
        if (const JSONValue* real = jsonMember(*entry, "real"); real && real->is_string())
            read.real = real->get<std::string>();
        if (const JSONValue* isFile = jsonMember(*entry, "isFile"); isFile && isFile->is_boolean())
            read.isFile = isFile->get<bool>();
        if (const JSONValue* bytes = jsonMember(*entry, "bytes"); bytes && bytes->is_string()) {
            read.bytes = base64Decoded(bytes->get<std::string>());
            read.error = !read.bytes;
        }
        return read;
    }

private:
    const JSONValue& reply_;
};

class Plan {
public:
    /// Lists the file when `after` differs from what was read.
    void write(const std::string& name, const std::string& label, const Read& before,
               const std::string& after) {
        if (before.bytes == after)
            return;
        JSONValue file = JSONValue::object();
        file["name"] = name;
        file["label"] = label;
        file["was"] = before.bytes ? JSONValue(base64Encoded(*before.bytes)) : JSONValue();
        file["bytes"] = base64Encoded(after);
        files_.push_back(std::move(file));
    }
    void part(const std::string& label, const std::string& text) {
        JSONValue part = JSONValue::object();
        part["label"] = label;
        part["text"] = text;
        parts_.push_back(std::move(part));
    }
    JSONValue result() && {
        JSONValue out = JSONValue::object();
        out["files"] = std::move(files_);
        out["parts"] = std::move(parts_);
        return out;
    }

private:
    JSONValue files_ = JSONValue::array();
    JSONValue parts_ = JSONValue::array();
};

/// The agent's JSON file edited; true when it holds our entries afterwards.
bool placeJSON(Plan& plan, const Reading& reading, const JSONAgent& agent, const std::string& command) {
    if (!reading.present(agent.folder, agent.commands)) {
        plan.part(agent.label, agent.label + " skipped");
        return false;
    }
    const Read read = reading.file(agent.file);
    const auto edited = read.error || (read.bytes && !isValidUTF8(*read.bytes))
                            ? std::nullopt
                            : withHookGroups(read.bytes, agent.key, command, agent.groups, agent.placement);
    if (!edited) {
        plan.part(agent.label, agent.label + " config unreadable");
        return false;
    }
    plan.write(agent.file, agent.label, read, *edited);
    plan.part(agent.label, agent.label + " ok");
    return true;
}

/// Codex's hooks are off until its config.toml turns them on: the local installer's switch editor does it. A
/// file it refuses or cannot read stays as it is.
void switchCodexHooksOn(Plan& plan, const Reading& reading) {
    const std::string name = std::string(codexFolder) + "/config.toml";
    const Read read = reading.file(name);
    if (read.error || (read.bytes && !isValidUTF8(*read.bytes)))
        return;
    if (const auto edit = ConfigInstaller::codexHooksEnabledDocument(read.bytes.value_or("")))
        plan.write(name, "Codex", read, edit->text);
}

/// One agent whose hooks live in a YAML file, edited by the local installer's editor for it.
struct YAMLAgent {
    std::string label;
    std::string source;
    std::string folder;
    std::string file;
    std::optional<std::string> (*merge)(std::string_view text, const ManagedHookCommand& hook);
};

std::optional<std::string> mergeTraecli(std::string_view text, const ManagedHookCommand& hook) {
    return ConfigInstaller::mergeTraecliHooks(text, hook);
}

std::optional<std::string> mergeHermes(std::string_view text, const ManagedHookCommand& hook) {
    return ConfigInstaller::mergeHermesHooks(text, hook);
}

const YAMLAgent& traecliAgent() {
    static const YAMLAgent agent{"Traecli", "traecli", ".trae", ".trae/traecli.yaml", mergeTraecli};
    return agent;
}

const YAMLAgent& hermesAgent() {
    static const YAMLAgent agent{"Hermes", "hermes", ".hermes", ".hermes/config.yaml", mergeHermes};
    return agent;
}

void placeYAML(Plan& plan, const Reading& reading, const YAMLAgent& agent, const std::string& command) {
    if (!reading.present(agent.folder, {agent.source}))
        return plan.part(agent.label, agent.label + " skipped");
    const Read read = reading.file(agent.file);
    if (read.error || (read.bytes && !isValidUTF8(*read.bytes)))
        return plan.part(agent.label, agent.label + " read failed");
    const auto edited =
        agent.merge(read.bytes.value_or(""), ManagedHookCommand(command, HookId::isOursRemote));
    if (!edited)
        return plan.part(agent.label, agent.label + " config unreadable");
    plan.write(agent.file, agent.label, read, *edited);
    plan.part(agent.label, agent.label + " ok");
}

void placeOpencode(Plan& plan, const Reading& reading) {
    const std::string label = "OpenCode";
    const std::string folder(opencodeFolder);
    if (!reading.present(folder, {"opencode"}))
        return plan.part(label, "OpenCode skipped");
    const Read plugin = reading.file(std::string(remotePluginFile));
    if (!plugin.isFile)
        return plan.part(label, "OpenCode plugin missing");
    std::string name = folder + "/opencode.jsonc";
    Read read = reading.file(name);
    if (!read.error && !read.bytes) {
        name = folder + "/opencode.json";
        read = reading.file(name);
    }
    const auto edited =
        read.error || (read.bytes && !isValidUTF8(*read.bytes))
            ? std::nullopt
            : ConfigInstaller::mergeOpencodePluginRef(read.bytes, "file://" + plugin.real, isOurRemotePlugin);
    if (!edited)
        return plan.part(label, "OpenCode config unreadable");
    plan.write(name, label, read, *edited);
    // The older configuration file only loses its references to our plugin.
    const std::string legacyName = folder + "/config.json";
    const Read legacy = reading.file(legacyName);
    if (!legacy.error && legacy.bytes && isValidUTF8(*legacy.bytes))
        if (const auto cleaned = ConfigInstaller::removeOpencodePluginRef(legacy.bytes, isOurRemotePlugin))
            plan.write(legacyName, label, legacy, *cleaned);
    plan.part(label, "OpenCode ok");
}

} // namespace

JSONValue readingRequest(const std::vector<RemoteCustomAgent>& customAgents) {
    std::vector<JSONAgent> agents = builtInAgents();
    agents.push_back(codexAgent());
    for (const RemoteCustomAgent& custom : customAgents)
        if (auto agent = customAgent(custom))
            agents.push_back(std::move(*agent));
    JSONValue folders = JSONValue::array({std::string(opencodeFolder)});
    JSONValue commands = JSONValue::array({"opencode"});
    JSONValue files = JSONValue::array();
    for (const YAMLAgent* agent : {&traecliAgent(), &hermesAgent()}) {
        folders.push_back(agent->folder);
        commands.push_back(agent->source);
        files.push_back(agent->file);
    }
    for (const JSONAgent& agent : agents) {
        folders.push_back(agent.folder);
        for (const std::string& command : agent.commands)
            commands.push_back(command);
        files.push_back(agent.file);
    }
    files.push_back(std::string(codexFolder) + "/config.toml");
    for (const char* file : {"opencode.jsonc", "opencode.json", "config.json"})
        files.push_back(std::string(opencodeFolder) + "/" + file);
    files.push_back(std::string(remotePluginFile));
    JSONValue request = JSONValue::object();
    request["folders"] = std::move(folders);
    request["commands"] = std::move(commands);
    request["files"] = std::move(files);
    return request;
}

JSONValue prepared(const JSONValue& reply, const std::function<std::string(std::string_view source)>& command,
                   const std::vector<RemoteCustomAgent>& customAgents) {
    const Reading reading(reply);
    Plan plan;
    const std::vector<JSONAgent> agents = builtInAgents();
    placeJSON(plan, reading, agents[0], command(agents[0].source));
    placeJSON(plan, reading, agents[1], command(agents[1].source));
    placeYAML(plan, reading, hermesAgent(), command("hermes"));
    if (placeJSON(plan, reading, codexAgent(), command("codex")))
        switchCodexHooksOn(plan, reading);
    placeJSON(plan, reading, agents[2], command(agents[2].source));
    placeYAML(plan, reading, traecliAgent(), command("traecli"));
    placeOpencode(plan, reading);
    for (const RemoteCustomAgent& custom : customAgents) {
        if (const auto agent = customAgent(custom))
            placeJSON(plan, reading, *agent, command(custom.source));
        else
            plan.part(custom.name, custom.name + " skipped");
    }
    return std::move(plan).result();
}

} // namespace vidav::RemoteHookEdits
