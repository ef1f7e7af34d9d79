// The agents the hook installer knows, their switches, the user's own agents, and the files it keeps in the
// install folder: the bridge copy and the hook wrapper.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class SettingsBackend;

/// The shape of an agent's hook configuration; the writers choose their code path by it.
enum class HookFormat {
    claude,
    nested,
    flat,
    traeIDE,
    traecli,
    copilot,
    kimi,
    kiroAgent,
    none,
    cline,
    hermes,
    antigravityNamed,
    zcode,
};

constexpr std::array<EnumName<HookFormat>, 13> enumNames(HookFormat) {
    return {{
        {HookFormat::claude, "claude"},
        {HookFormat::nested, "nested"},
        {HookFormat::flat, "flat"},
        {HookFormat::traeIDE, "traeIDE"},
        {HookFormat::traecli, "traecli"},
        {HookFormat::copilot, "copilot"},
        {HookFormat::kimi, "kimi"},
        {HookFormat::kiroAgent, "kiroAgent"},
        {HookFormat::none, "none"},
        {HookFormat::cline, "cline"},
        {HookFormat::hermes, "hermes"},
        {HookFormat::antigravityNamed, "antigravityNamed"},
        {HookFormat::zcode, "zcode"},
    }};
}

/// A stored format name in any case ("TRAEIDE" reads as traeIDE); absent for anything else, blanks included.
[[nodiscard]] std::optional<HookFormat> hookFormatFromStorageValue(std::string_view text);

/// One hook event written for an agent and its time-out, in the unit of the agent's configuration.
using AgentHookEvent = std::pair<std::string, long long>;

/// One agent the installer can wire up.
struct CLIConfig {
    std::string name;
    std::string source;
    std::string
        configPath; // relative to rootOverride when set, else absolute, "~/"-prefixed or home-relative
    std::string configKey;
    HookFormat format = HookFormat::none;
    std::vector<AgentHookEvent> events;
    std::map<std::string, std::string> versionedEvents; // event to the lowest agent version that takes it
    std::function<std::string()> rootOverride;          // asked at every use
    std::function<std::string()> displayPathOverride;
    std::optional<std::string> bridgeSourceOverride;

    /// The absolute path of the configuration, computed at each call against the current home.
    std::string fullPath() const;
    /// The source the hook command passes to the bridge.
    const std::string& bridgeSource() const { return bridgeSourceOverride ? *bridgeSourceOverride : source; }
};

/// A user-defined agent as stored: five texts, "format" a HookFormat storage value.
struct CustomCLIConfig {
    std::string name;
    std::string source;
    std::string configPath;
    std::string format;
    std::string configKey;

    bool operator==(const CustomCLIConfig&) const = default;

    JSONValue toJSON() const;
    /// Absent when a member is missing or not a string.
    [[nodiscard]] static std::optional<CustomCLIConfig> fromJSON(const JSONValue& json);
};

/// One stored element of the custom agent list: a readable agent, or the element as it was stored, which is
/// saved back unchanged so that one bad element neither hides nor destroys the others.
struct StoredCustomCLI {
    std::optional<CustomCLIConfig> config;
    JSONValue raw;
};

/// The markers of the program's own hook entries.
namespace HookId {
inline constexpr std::string_view installDirectorySegment = "/.vidav/";
/// The files in the install folder that this installer's entries run: an entry is ours only when one of its
/// command words is one of them. Other files there (a debug log, a remote host's hook) are not.
inline constexpr std::array<std::string_view, 2> ourCommandFiles{"vidav-bridge", "vidav-hook.sh"};
inline constexpr std::string_view opencodePluginPathSegment = "/.config/opencode/plugins/vidav.js";
/// The file a remote host's entries run, from the install folder of that host's home.
inline constexpr std::array<std::string_view, 1> remoteCommandFiles{"vidav-remote-hook.py"};
/// Whether one shell word of `command` (quotes taken off) names a file of ourCommandFiles in an install
/// folder (".vidav", by any spelling of the home before it).
bool isOurs(std::string_view command);
/// The same rule for a remote host's entries: a word names a file of remoteCommandFiles. Neither kind is the
/// other's.
bool isOursRemote(std::string_view command);
} // namespace HookId

namespace ConfigInstaller {

inline constexpr std::string_view customCLIConfigsKey = "custom_cli_configs_v1";
inline constexpr int hookScriptVersion = 7;

/// The one-day time-out of permission requests and notifications, in seconds.
inline constexpr long long kLongTimeout = 86400;

// Every path hangs off the current home (VidavHome::current()), read at each call.
std::string homeDir();
std::string vidavDir();
std::string bridgePath();
std::string bridgeCommand();
std::string hookScriptPath();
std::string traecliConfigPath();
std::string hermesConfigPath();
std::string zcodeConfigPath();
std::string piAgentDir();
std::string piExtensionDir();
std::string piExtensionPath();
std::string ompAgentDir();
std::string ompExtensionDir();
std::string ompExtensionPath();
std::string openclawDir();
std::string openclawPluginDir();
std::string openclawConfigPath();

/// The 28 built-in agents in their fixed order, built once.
const std::vector<CLIConfig>& builtInCLIs();
/// The built-in agents followed by the readable custom agents of `defaults` whose format names a HookFormat.
std::vector<CLIConfig> allCLIs(const SettingsBackend& defaults);
/// The first row of allCLIs(defaults) with `source`.
std::optional<CLIConfig> cli(std::string_view source, const SettingsBackend& defaults);
/// The built-in agent with `source`; no store is read.
std::optional<CLIConfig> builtInCLI(std::string_view source);
/// cli(source, *defaults), or builtInCLI(source) without a store.
std::optional<CLIConfig> cli(std::string_view source, const SettingsBackend* defaults);

/// The hook command of one agent: the bridge path, " --source " and the source, each one shell word
/// (`shellWord`: bare when plain, else in single quotes). Entries of earlier versions spelt the path in
/// double quotes; they are still ours (`HookId::isOurs` reads the words as the shell would) and are
/// rewritten.
std::string bridgeHookCommand(std::string_view source, std::string_view bridge);

// Switches and presence.
bool isEnabled(std::string_view source, const SettingsBackend& defaults,
               const std::function<bool(std::string_view)>& detected = nullptr);
bool hooksEnabled(std::string_view source, const SettingsBackend& defaults);
/// The key of the agent's switch: "cli_enabled_" and the source.
std::string enabledKey(std::string_view source);
/// The agent's switch is stored off (not merely off by its default): the application follows nothing of that
/// agent then, its hooks being still installed or not, and withdraws what it showed of it.
bool switchedOff(std::string_view source, const SettingsBackend& defaults);
/// Whether the agent is on this machine; a user's own agent is known only through the store it is kept in
/// (`defaults`), so without one only the built-in agents are.
bool cliExists(std::string_view source, bool claudeDesktopInstalled,
               const SettingsBackend* defaults = nullptr);
/// An executable file named "codex" in an absolute folder of `path` (a PATH value; the process's own when
/// absent): Codex installed from npm or a release has no home folder until it first runs.
bool codexOnPath(const std::optional<std::string>& path = std::nullopt);
std::string codexHome();
/// Codex's own configuration file, config.toml in its home.
std::string codexConfigPath();
std::string displayCodexPath(std::string_view filename);
bool kimiPresenceDetected();
std::string kimiHome();
/// Where the Cline extension keeps its state: $XDG_CONFIG_HOME (else ~/.config) + "/Code/User/globalStorage/"
/// + the extension's identifier.
std::string clineExtensionStorageDir();

// Custom agents, kept under customCLIConfigsKey in the store each call is given.
std::vector<StoredCustomCLI> storedCustomCLIs(const SettingsBackend& defaults);
/// The readable stored agents, in stored order.
std::vector<CustomCLIConfig> customCLIConfigs(const SettingsBackend& defaults);
std::vector<CLIConfig> customCLIs(const SettingsBackend& defaults);
struct AddResult {
    bool ok = false;
    std::string message;
};
AddResult addCustomCLI(SettingsBackend& defaults, std::string_view name, std::string_view source,
                       std::string_view configPath, HookFormat format, std::string_view configKey);
bool removeCustomCLI(SettingsBackend& defaults, std::string_view source);
/// Makes the core's agent vocabulary (AgentSources) read the custom agents from the store `store` gives at
/// each read (the process's settings store, whichever is current then).
void installCustomCLIConfigsProvider(SettingsBackend& (*store)());

// The install folder's files. Neither creates the install folder.
void installHookScript();
/// Where the bridge is copied from: "<exe dir>/../libexec/vidav/vidav-bridge" (an installed layout), else
/// "<exe dir>/vidav-bridge", else "<exe dir>/../DadodEvuvuz/vidav-bridge" (the build tree); only a regular
/// file counts. Absent when none exists.
std::optional<std::filesystem::path> bridgeSourcePath(const std::filesystem::path& executable);
/// What installBridgeBinary() left at bridgePath().
enum class BridgeInstall {
    copied,          ///< a fresh copy of the bridge found beside the program
    keptEarlierCopy, ///< no bridge beside the program, but an earlier copy is there
    notFound,        ///< no bridge at all: hooks naming it would name a file that does not exist
    copyFailed,      ///< a bridge was found but could not be copied (such as into a missing install folder)
};
/// Copies the bridge beside `executable` (default: the bridge origin, else this process's executable) to
/// bridgePath().
BridgeInstall installBridgeBinary(std::optional<std::filesystem::path> executable = std::nullopt);
/// The program the bridge is looked for beside: the origin set below, else this process's executable.
std::optional<std::filesystem::path> bridgeOriginExecutable();
/// `path` without the " (deleted)" the kernel appends to /proc/<pid>/exe once the program's file is replaced.
std::filesystem::path withoutDeletedSuffix(const std::filesystem::path& path);
/// Makes installBridgeBinary() without an argument copy from beside `executable` rather than this process's
/// executable; nullopt restores that. Test binaries do not sit beside the bridge.
void setBridgeOrigin(std::optional<std::filesystem::path> executable);

} // namespace ConfigInstaller

} // namespace vidav
