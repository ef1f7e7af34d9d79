#include "Vidav/Platform/SessionBusAutolaunch.h"

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav::SessionBusAutolaunch {

namespace {

std::string valueOf(const EnvironmentVariables& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

bool isSocket(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

/// The first line of `path`, without surrounding blanks; empty when it cannot be read.
std::string firstWord(const std::string& path) {
    std::ifstream file(path);
    std::string word;
    file >> word;
    return word;
}

} // namespace

std::optional<std::string> address(const EnvironmentVariables& environment, const Launcher& launcher) {
    // The order libdbus looks in: the variable, then the user's bus in the runtime folder, and only then an
    // autolaunch, which needs an X display.
    if (!valueOf(environment, "DBUS_SESSION_BUS_ADDRESS").empty())
        return std::nullopt;
    if (const std::string runtime = valueOf(environment, "XDG_RUNTIME_DIR");
        !runtime.empty() && isSocket(runtime + "/bus"))
        return std::nullopt;
    if (valueOf(environment, "DISPLAY").empty() || launcher.machineId.empty())
        return std::nullopt;
    // The arguments libdbus and GLib give: the address comes first, ended by a zero byte, then the bus's
    // process id and window in binary.
    const auto output = ProcessRunner::run(
        launcher.program, {"--autolaunch=" + launcher.machineId, "--binary-syntax", "--close-stderr"},
        environment, launcher.timeoutSeconds);
    if (!output)
        return std::nullopt;
    const std::string found = output->substr(0, output->find('\0'));
    if (found.find(':') == std::string::npos || found.find('\n') != std::string::npos)
        return std::nullopt;
    return found;
}

std::optional<Launcher> systemLauncher(const EnvironmentVariables& environment) {
    Launcher launcher;
    for (const char* file : {"/var/lib/dbus/machine-id", "/etc/machine-id"})
        if (launcher.machineId = firstWord(file); !launcher.machineId.empty())
            break;
    std::istringstream folders(valueOf(environment, "PATH"));
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/dbus-launch";
        if (folder.starts_with('/') && ::access(candidate.c_str(), X_OK) == 0) {
            launcher.program = candidate;
            break;
        }
    }
    if (launcher.program.empty() || launcher.machineId.empty())
        return std::nullopt;
    return launcher;
}

void exportBeforeThreads() {
    const EnvironmentVariables environment = processEnvironment();
    const auto launcher = systemLauncher(environment);
    if (!launcher)
        return;
    if (const auto found = address(environment, *launcher))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", found->c_str(), 1);
}

} // namespace vidav::SessionBusAutolaunch
