#include "Vidav/Remote/RemoteInstaller.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ShippedResources.h"
#include "Vidav/Remote/RemoteHookEdits.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Base64.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>

namespace vidav::RemoteInstaller {
namespace {

std::string detail(const RemoteCommandResult& result) {
    const std::string text = trimmed(result.standardError);
    return text.empty() ? "unknown error" : text;
}

/// Replaces every line of `text` that starts with `prefix` and ends with `suffix` by `replacement`; with no
/// suffix the line must be `prefix` exactly.
std::string replaceLines(const std::string& text, std::string_view prefix, std::string_view suffix,
                         const std::string& replacement) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line(text.data() + start,
                                    (end == std::string::npos ? text.size() : end) - start);
        const bool matches = suffix.empty() ? line == prefix
                                            : line.starts_with(prefix) && line.ends_with(suffix) &&
                                                  line.size() >= prefix.size() + suffix.size();
        if (matches)
            out += replacement;
        else
            out += line;
        if (end == std::string::npos)
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

} // namespace

std::vector<std::string> sshArguments(const RemoteHost& host) {
    std::vector<std::string> arguments{"-o", "BatchMode=yes",          "-o", "ConnectTimeout=8",
                                       "-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=2"};
    host.appendPortAndIdentity(arguments);
    arguments.emplace_back("--");
    arguments.push_back(host.sshTarget());
    return arguments;
}

RemoteCommandResult runSSH(const std::string& sshPath, const RemoteHost& host, const std::string& command,
                           double timeoutSeconds, std::stop_token stop) {
    if (host.sshTarget().empty())
        return {"", "invalid host", -1};
    std::vector<std::string> arguments = sshArguments(host);
    arguments.push_back(command);
    CapturedRun run = runCaptured({sshPath, std::move(arguments), environmentWith("", std::nullopt)},
                                  timeoutSeconds, std::move(stop));
    if (!run.startError.empty())
        return {"", run.startError, -1};
    const auto decoded = [](std::string& bytes) {
        return isValidUTF8(bytes) ? std::move(bytes) : std::string();
    };
    return {decoded(run.standardOutput), decoded(run.standardError), run.status};
}

std::expected<std::string, std::string>
prepareRemoteSocketPath(const std::string& sshPath, const RemoteHost& host, std::stop_token stop) {
    const RemoteCommandResult result = runSSH(sshPath, host, "id -u", 8, std::move(stop));
    const std::string uid = trimmed(result.standardOutput);
    if (result.exitCode != 0)
        return std::unexpected("No remote user id, nothing installed: " + detail(result));
    if (uid.empty() || uid.size() > 10 ||
        !std::ranges::all_of(uid, [](char c) { return c >= '0' && c <= '9'; }))
        return std::unexpected("No remote user id, nothing installed: \"id -u\" answered \"" +
                               uid.substr(0, 40) + "\"");
    return "/tmp/vidav-" + uid + ".sock";
}

std::string jsonStringLiteral(std::string_view text) {
    return compactJSON(JSONValue(std::string(text)));
}

std::string remoteOpencodePluginForInstall(const std::string& source, const RemoteHost& host,
                                           const std::string& remoteSocketPath) {
    std::string text =
        replaceLines(source, "const SOCKET_PATH = process.env.VIDAV_SOCKET_PATH", "\"/tmp/vidav.sock\";",
                     "const SOCKET_PATH = " + jsonStringLiteral(remoteSocketPath) + ";");
    text = replaceLines(text, "const REMOTE_HOST_ID = process.env.VIDAV_REMOTE_HOST_ID || \"\";", "",
                        "const REMOTE_HOST_ID = " + jsonStringLiteral(host.id) + ";");
    return replaceLines(text, "const REMOTE_HOST_NAME = process.env.VIDAV_REMOTE_HOST_NAME || \"\";", "",
                        "const REMOTE_HOST_NAME = " + jsonStringLiteral(host.name) + ";");
}

std::string uploadCommand(std::string_view fileName, std::string_view contents, unsigned mode) {
    const std::array<char, 8> octal = [mode] {
        std::array<char, 8> digits{};
        std::snprintf(digits.data(), digits.size(), "%o", mode);
        return digits;
    }();
    return "python3 - <<'PY'\n"
           "import base64, os, pathlib\n"
           "target = pathlib.Path.home() / \".vidav\" / " +
           compactJSON(JSONValue(std::string(fileName))) +
           "\n"
           "target.parent.mkdir(parents=True, exist_ok=True)\n"
           "target.write_bytes(base64.b64decode('''" +
           base64Encoded(contents) +
           "'''))\n"
           "os.chmod(target, 0o" +
           std::string(octal.data()) +
           ")\n"
           "print(target)\n"
           "PY";
}

std::string remoteHookCommand(const RemoteHost& host, const std::string& remoteSocketPath,
                              std::string_view source) {
    // Each value quoted by the one shell quoting: the remote shell reads every value as itself.
    std::string command = "VIDAV_SOCKET_PATH=" + shellQuoted(remoteSocketPath);
    command += " VIDAV_REMOTE_HOST_ID=" + shellQuoted(host.id);
    command += " VIDAV_REMOTE_HOST_NAME=" + shellQuoted(host.name);
    command += " VIDAV_SOURCE=" + shellQuoted(source);
    command += " python3 ~/.vidav/";
    command += remoteHookName;
    return command;
}

std::optional<std::string> configureRemoteHooksScript(const ScriptTask& task) {
    const auto body = ShippedResources::text(configureScriptBody);
    if (!body)
        return std::nullopt;
    // The task reaches the script as a JSON string literal, which Python reads as the same text: every name
    // and byte in it stays data.
    const auto data = [](const std::optional<JSONValue>& value) {
        return value ? "json.loads(" + compactJSON(JSONValue(compactJSON(*value))) + ")"
                     : std::string("None");
    };
    std::string script = "import json\nimport pathlib\nimport shutil\nimport os\n\n"
                         "home = pathlib.Path.home()\nrequest = ";
    script += data(task.request);
    script += "\nprepared = " + data(task.prepared);
    script += "\n" + *body;
    return script;
}

std::expected<std::string, std::string>
configureRemoteHooks(const RemoteRun& run, const RemoteHost& host, const std::string& remoteSocketPath,
                     const std::vector<RemoteCustomAgent>& customAgents) {
    // One run of the script with `task`: its answer, or why there is none to use.
    const auto ask = [&](ScriptTask task,
                         std::string_view unusable) -> std::expected<JSONValue, std::string> {
        const auto script = configureRemoteHooksScript(task);
        if (!script)
            return std::unexpected("missing remote configuration script resource");
        const RemoteCommandResult result = run(configureCommand(*script));
        if (result.exitCode != 0)
            return std::unexpected(detail(result));
        auto answer = parseJSON(trimmed(result.standardOutput));
        if (!answer)
            return std::unexpected(std::string(unusable));
        return std::move(*answer);
    };
    const auto reading = ask({RemoteHookEdits::readingRequest(customAgents), std::nullopt},
                             "the host's files could not be read");
    if (!reading)
        return std::unexpected(reading.error());
    if (!reading->is_object())
        return std::unexpected("the host's files could not be read");
    const auto command = [&](std::string_view source) {
        return remoteHookCommand(host, remoteSocketPath, source);
    };
    const JSONValue plan = RemoteHookEdits::prepared(*reading, command, customAgents);
    // A file that changed since it was read is left as the user left it, and its agent says so.
    std::vector<std::string> changed;
    if (!plan["files"].empty()) {
        JSONValue files = JSONValue::object();
        files["files"] = plan["files"];
        const auto labels = ask({std::nullopt, std::move(files)}, "the host did not say what it wrote");
        if (!labels)
            return std::unexpected(labels.error());
        if (!labels->is_array())
            return std::unexpected("the host did not say what it wrote");
        for (const JSONValue& label : *labels)
            if (label.is_string())
                changed.push_back(label.get<std::string>());
    }
    std::string summary;
    for (const JSONValue& part : plan["parts"]) {
        const std::string label = part.value("label", "");
        if (!summary.empty())
            summary += " \u00B7 ";
        summary += std::ranges::find(changed, label) != changed.end()
                       ? label + " changed during the install, run it again"
                       : part.value("text", "");
    }
    return summary;
}

std::vector<RemoteCustomAgent> customAgents(const SettingsBackend& defaults) {
    std::vector<RemoteCustomAgent> agents;
    for (const CLIConfig& cli : ConfigInstaller::customCLIs(defaults)) {
        if (cli.format != HookFormat::claude && cli.format != HookFormat::nested)
            continue;
        agents.push_back({cli.name, cli.source, cli.configPath, cli.configKey,
                          cli.format == HookFormat::claude ? "claude" : "nested", cli.events});
    }
    return agents;
}

std::string configureCommand(std::string_view script) {
    return "\"${SHELL:-/bin/bash}\" -lc \"echo " + shellQuoted(base64Encoded(script)) +
           " | base64 -d | python3\"";
}

RemoteInstallResult installAll(const std::string& sshPath, const RemoteHost& host,
                               const std::string& remoteSocketPath,
                               const std::vector<RemoteCustomAgent>& customAgents, std::stop_token stop) {
    if (trimmed(remoteSocketPath).empty())
        return {false, "Install failed: no remote socket path"};
    const auto hook = ShippedResources::text(remoteHookName);
    if (!hook)
        return {false, "Missing remote hook resource"};
    const auto plugin = ShippedResources::text(remotePluginName);
    if (!plugin)
        return {false, "Missing remote OpenCode plugin resource"};
    const RemoteInstallResult stopped{false, "Install stopped"};
    const auto uploaded = runSSH(sshPath, host, uploadCommand(remoteHookName, *hook, 0755), 25, stop);
    if (stop.stop_requested())
        return stopped;
    if (uploaded.exitCode != 0)
        return {false, "Upload failed: " + detail(uploaded)};
    const auto pluginUploaded =
        runSSH(sshPath, host,
               uploadCommand(remotePluginName,
                             remoteOpencodePluginForInstall(*plugin, host, remoteSocketPath), 0644),
               25, stop);
    if (stop.stop_requested())
        return stopped;
    if (pluginUploaded.exitCode != 0)
        return {false, "OpenCode plugin upload failed: " + detail(pluginUploaded)};
    const auto configured = configureRemoteHooks(
        [&](const std::string& command) { return runSSH(sshPath, host, command, 30, stop); }, host,
        remoteSocketPath, customAgents);
    if (stop.stop_requested())
        return stopped;
    if (!configured)
        return {false, "Install failed: " + configured.error()};
    return {true, *configured};
}

} // namespace vidav::RemoteInstaller
