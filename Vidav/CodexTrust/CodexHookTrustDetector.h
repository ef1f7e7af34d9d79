// Whether Codex trusts the application's hook handlers: Codex records its trust per handler in config.toml
// (written only by Codex itself), keyed by the handler's place in hooks.json. Read from the two files, and
// corrected by Codex's own "hooks/list" answer when the app-server is reachable.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// What config.toml says about one trust key.
struct CodexHookStateEntry {
    /// The string value of "trusted_hash".
    std::optional<std::string> trustedHash;
    /// The boolean value of "enabled"; false when the user switched the handler off inside Codex.
    std::optional<bool> enabled;

    bool operator==(const CodexHookStateEntry&) const = default;
};

/// One of the application's handlers in hooks.json.
struct CodexHookPosition {
    /// The event's name as hooks.json spells it ("PreToolUse").
    std::string event;
    /// Its label inside a trust key ("pre_tool_use").
    std::string eventLabel;
    /// Zero-based places of the matcher group in the event's list and of the handler in the group's list;
    /// other tools' groups and handlers count too.
    int groupIndex = 0;
    int handlerIndex = 0;
    /// "<hooks.json path>:<label>:<group>:<handler>", on the path as the caller gave it.
    std::string key;

    bool operator==(const CodexHookPosition&) const = default;
};

struct CodexHookTrustState {
    enum class Kind {
        /// `count` of our handlers wait for trust.
        needsTrust,
        /// Codex reports `count` of our handlers as changed since they were trusted.
        changed,
        /// hooks.json exists but cannot be read.
        unknown,
        /// No hooks.json, or none of our handlers in it.
        notInstalled,
        /// Codex's hooks feature is switched off in config.toml.
        featureOff,
        /// The user switched at least one of our handlers off inside Codex.
        turnedOffInCodex,
        /// Every one of our handlers is trusted.
        trusted,
    };
    Kind kind = Kind::unknown;
    /// Only for `needsTrust` and `changed`.
    int count = 0;

    static CodexHookTrustState needsTrust(int count) { return {Kind::needsTrust, count}; }
    static CodexHookTrustState changed(int count) { return {Kind::changed, count}; }
    static CodexHookTrustState of(Kind kind) { return {kind, 0}; }
    bool operator==(const CodexHookTrustState&) const = default;
};

struct CodexHookTrustDetection {
    std::string codexHome;
    /// `codexHome` + "/hooks.json", as given (links not resolved).
    std::string hooksJSONPath;
    /// Sorted by key as text.
    std::vector<CodexHookPosition> positions;
    /// The trust keys that wait for trust.
    std::vector<std::string> pendingKeys;
    CodexHookTrustState state;
    /// The state comes from Codex's own hook list.
    bool verifiedByCodex = false;
    /// Passed through: whether the Codex desktop app is installed.
    bool appInstalled = false;

    bool operator==(const CodexHookTrustDetection&) const = default;
};

/// One entry of Codex's "hooks/list" answer.
struct CodexListedHook {
    /// Codex's trust key for the hook, on the hooks.json path as Codex spells it.
    std::string key;
    /// As Codex spells it: "preToolUse".
    std::string eventName;
    std::string handlerType;
    std::optional<std::string> command;
    /// The kind of place Codex read the hook from; the application's handlers carry "user".
    std::string source;
    std::string sourcePath;
    bool enabled = true;
    bool isManaged = false;
    std::string currentHash;
    /// "trusted", "untrusted", "modified" or another word of Codex's.
    std::string trustStatus;

    bool operator==(const CodexListedHook&) const = default;
};

namespace CodexHookTrustDetector {

// --- config.toml's trust records, read line by line with just enough TOML to find them

/// One parsed TOML value: strings, booleans and one-line inline tables are read, everything else is `other`.
struct TOMLValue {
    enum class Kind { string, boolean, inlineTable, other };
    Kind kind = Kind::other;
    std::string text;
    bool flag = false;
    std::map<std::string, TOMLValue> table;

    bool operator==(const TOMLValue&) const = default;
};

struct HookStates {
    /// The file switches Codex's hooks off (features.hooks = false anywhere; a later true does not undo it).
    bool featureOff = false;
    std::map<std::string, CodexHookStateEntry> states;

    bool operator==(const HookStates&) const = default;
};

/// The trust records and the hooks switch of config.toml's text. Never fails: what it cannot read costs that
/// line (an unterminated multi-line string, the rest of the file).
HookStates hookStates(std::string_view configTOML);
/// The value after a key line's "=".
TOMLValue parseValue(std::string_view text);
/// A key's unquoted segments; absent when it is malformed (an empty bare segment, an open quote).
std::optional<std::vector<std::string>> splitDottedKey(std::string_view key);
/// `line` up to its first "#" outside a quoted string.
std::string stripComment(std::string_view line);

/// The twelve hook events whose handlers Codex keeps trust for, with the label each has inside a key.
const std::map<std::string, std::string, std::less<>>& eventLabels();
/// The label of an event name as Codex's hook list spells it ("preToolUse" → "pre_tool_use"); an upper camel
/// case name maps the same way. Absent for an empty name and for events without trust.
std::optional<std::string> eventLabelForListedEventName(std::string_view eventName);

// --- Our handlers, and the detection

/// The "command" of every Codex handler of ours, exactly as the installer writes it.
std::string ourHookCommand();
/// `path` standardised, with symbolic links resolved as far as it exists.
std::string resolvedPath(std::string_view path);

/// Our handlers in hooks.json's text, sorted by key; absent when the text is not a JSON object.
std::optional<std::vector<CodexHookPosition>> positions(std::string_view hooksJSON,
                                                        std::string_view hooksJSONPath);
/// The detection from the two files' texts (absent: no such file).
CodexHookTrustDetection detect(const std::string& codexHome, const std::optional<std::string>& hooksJSON,
                               const std::optional<std::string>& configTOML, bool appInstalled);
/// Reads `<codexHome>/hooks.json` and `<codexHome>/config.toml` (non-blocking, regular files of at most
/// 1 MiB: a larger or unreadable hooks.json gives `unknown`, such a config.toml counts as absent), then
/// detects. Blocks on the disk: call it off the main thread.
CodexHookTrustDetection detect(const std::string& codexHome, bool appInstalled);
/// The largest file `detect` reads.
inline constexpr std::size_t kMaxTrustFileBytes = 1024 * 1024;

/// The entries of a "hooks/list" result, one per key (a "user" entry wins a key, in the first entry's place).
std::vector<CodexListedHook> listedHooks(const AnyCodableLike& reply);
/// The entries that are the application's handlers of `detection`.
std::vector<CodexListedHook> ourListedHooks(const std::vector<CodexListedHook>& listed,
                                            const CodexHookTrustDetection& detection);
/// `detection` corrected by Codex's list; unchanged when the list holds none of our handlers or the file
/// state cannot be corrected (`unknown`, `notInstalled`, `featureOff`).
CodexHookTrustDetection refine(CodexHookTrustDetection detection, const std::vector<CodexListedHook>& listed);

} // namespace CodexHookTrustDetector

} // namespace vidav
