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
    // The bridge runs in the background with its output discarded, so Cline gets its answer at once and
    // never waits for the application.
    return "#!/bin/bash\n"
           "INPUT=$(cat)\n"
           "printf '%s' \"$INPUT\" | ~/.vidav/vidav-bridge --source cline \"$@\" >/dev/null 2>&1 &\n"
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
