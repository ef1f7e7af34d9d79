#include "Vidav/Installer/ClineHookScripts.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace vidav::ConfigInstaller {

namespace {

namespace fs = std::filesystem;

bool isOurScript(const std::optional<std::string>& contents) {
    return contents && contents->find(clineOwnershipMarker) != std::string::npos;
}

} // namespace

std::string clineHookScriptText() {
    // The bridge hands the event over before the script answers. Cline waits for the tool scripts' answers
    // before it goes on, so each tool event is in the application before the next one starts; a bridge left
    // running in the background could land after the events that follow it (the end of a quick tool before
    // its start, the task's start after its first tool), and the card would lose the tool. The wait is the
    // bridge's delivery alone: Cline's events never wait for a decision, the bridge's own deadline bounds a
    // stalled application, and with no application it gives up at once. Its output is discarded: the answer
    // is always that the action goes on.
    return "#!/bin/bash\n"
           "~/.vidav/vidav-bridge --source cline \"$@\" >/dev/null 2>&1\n"
           "printf '{\"cancel\":false}'";
}

bool installClineHooks(const CLIConfig& cli) {
    const fs::path folder = cli.fullPath();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const std::string script = clineHookScriptText();
    bool allWritten = true;
    for (const auto& [event, timeout] : cli.events) {
        const fs::path file = folder / event;
        bool usersFile = false;
        const auto written = AgentFile::update(
            file,
            [&](const std::optional<std::string>& current) -> std::optional<std::string> {
                if (current && !isOurScript(current)) {
                    usersFile = true;
                    return std::nullopt;
                }
                return script;
            },
            0755);
        if (!written || usersFile) {
            allWritten = false;
            continue;
        }
        ::chmod(file.c_str(), 0755);
    }
    return allWritten;
}

bool isClineHooksInstalled(const CLIConfig& cli) {
    const fs::path folder = cli.fullPath();
    for (const auto& [event, timeout] : cli.events) {
        const auto contents = AgentFile::read(folder / event);
        if (!contents || !isOurScript(*contents))
            return false;
    }
    return true;
}

std::optional<std::string> uninstallClineHooks(const CLIConfig& cli) {
    const fs::path folder = cli.fullPath();
    bool failed = false;
    for (const auto& [event, timeout] : cli.events) {
        const fs::path file = folder / event;
        const auto contents = AgentFile::read(file);
        if (!contents || !isOurScript(*contents))
            continue;
        std::error_code error;
        if (!fs::remove(file, error) || error)
            failed = true;
    }
    if (!failed)
        return std::nullopt;
    return "Quillmere could not write " + folder.string() + ", so its hook entries are still there.";
}

} // namespace vidav::ConfigInstaller
