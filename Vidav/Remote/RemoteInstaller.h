// Prepares a remote host's side: the socket path, the remote hook program, the remote OpenCode plugin and the
// agents' hook entries, through batch-mode ssh commands. The entries' edits are this machine's installer's;
// the host only reads its files and writes back the bytes it is given.
#pragma once

#include "Vidav/Remote/RemoteHost.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class SettingsBackend;

struct RemoteCommandResult {
    std::string standardOutput;
    std::string standardError;
    /// ssh's termination status, or -1 when no command ran.
    int exitCode = -1;
};

struct RemoteInstallResult {
    bool ok = false;
    /// The text shown beside the host.
    std::string message;

    bool operator==(const RemoteInstallResult&) const = default;
};

/// A user's own agent as the configuration script writes it: only the Claude and nested formats are written.
struct RemoteCustomAgent {
    std::string name;
    std::string source;
    /// As stored, not resolved: the script resolves it against the remote home.
    std::string configPath;
    std::string configKey;
    /// "claude" or "nested".
    std::string format;
    std::vector<std::pair<std::string, long long>> events;
};

/// Every call blocks the calling thread until its ssh commands end; callers run them off the main thread.
namespace RemoteInstaller {

inline constexpr std::string_view remoteHookName = "vidav-remote-hook.py";
inline constexpr std::string_view remotePluginName = "vidav-opencode-remote.js";
/// The configuration script's fixed body among the shipped resources.
inline constexpr std::string_view configureScriptBody = "vidav-remote-configure.py";

/// The fixed batch-mode options, "-p" and the port when set, "-i" and the trimmed identity file when not
/// blank, "--" and the target.
std::vector<std::string> sshArguments(const RemoteHost& host);

/// Runs `command` on the host through the ssh at `sshPath`, both output streams captured whole; a command
/// that outlives `timeoutSeconds`, or whose `stop` is requested, is terminated.
RemoteCommandResult runSSH(const std::string& sshPath, const RemoteHost& host, const std::string& command,
                           double timeoutSeconds, std::stop_token stop = {});

/// "/tmp/vidav-<uid>.sock" from the remote "id -u"; on any problem the text for the host. There is no
/// shared fallback name: a socket every user of the remote machine could bind is no place for our payloads.
std::expected<std::string, std::string>
prepareRemoteSocketPath(const std::string& sshPath, const RemoteHost& host, std::stop_token stop = {});

/// `text` as a double-quoted JSON string literal.
std::string jsonStringLiteral(std::string_view text);
/// The plugin source with the socket path and the host's id and name written in.
std::string remoteOpencodePluginForInstall(const std::string& source, const RemoteHost& host,
                                           const std::string& remoteSocketPath);
/// The remote command that writes `contents` to ~/.vidav/<fileName> with `mode` and prints its path.
std::string uploadCommand(std::string_view fileName, std::string_view contents, unsigned mode);
/// The command every remote entry of `source` runs: the host's values, each one shell word, and the remote
/// hook program.
std::string remoteHookCommand(const RemoteHost& host, const std::string& remoteSocketPath,
                              std::string_view source);

/// What one run of the configuration script does: read what `request` names and print it, or write the
/// `prepared` files and print the labels of those that changed since they were read.
struct ScriptTask {
    std::optional<JSONValue> request;
    std::optional<JSONValue> prepared;
};
/// The configuration script: the task as JSON literals, then the shipped body. Absent when the body resource
/// is missing.
[[nodiscard]] std::optional<std::string> configureRemoteHooksScript(const ScriptTask& task);

/// Runs one command on the host and gives what it did: ssh in the application.
using RemoteRun = std::function<RemoteCommandResult(const std::string& command)>;
/// The agents' entries of the host: one run reads the files they live in, this machine's installer computes
/// every edit, and a second run (only when a file changes) writes those bytes, each only where the file
/// still holds what was read. The summary line, or why nothing could be configured.
[[nodiscard]] std::expected<std::string, std::string>
configureRemoteHooks(const RemoteRun& run, const RemoteHost& host, const std::string& remoteSocketPath,
                     const std::vector<RemoteCustomAgent>& customAgents);
/// The user's own agents kept in `defaults` of the formats the script writes, in stored order.
std::vector<RemoteCustomAgent> customAgents(const SettingsBackend& defaults);
/// The remote command that runs `script` with the login shell's environment.
std::string configureCommand(std::string_view script);

/// The whole remote install: both uploads, then the configuration script with the user's own agents
/// `customAgents`. A blank socket path installs nothing; a requested `stop` ends the running command and
/// skips the rest.
RemoteInstallResult installAll(const std::string& sshPath, const RemoteHost& host,
                               const std::string& remoteSocketPath,
                               const std::vector<RemoteCustomAgent>& customAgents = {},
                               std::stop_token stop = {});

} // namespace RemoteInstaller
} // namespace vidav
