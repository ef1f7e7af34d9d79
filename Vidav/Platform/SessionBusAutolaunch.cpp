#include "Vidav/Platform/SessionBusAutolaunch.h"

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <cstdlib>
#include <sys/stat.h>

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

} // namespace

std::optional<std::string> address(const EnvironmentVariables& environment) {
    // The order libdbus and GLib look in: the variable, then the user's bus in the runtime folder, and only
    // then an autolaunch.
    if (!valueOf(environment, "DBUS_SESSION_BUS_ADDRESS").empty())
        return std::nullopt;
    if (const std::string runtime = valueOf(environment, "XDG_RUNTIME_DIR");
        !runtime.empty() && isSocket(runtime + "/bus"))
        return std::nullopt;
    return std::string(noBusAddress);
}

bool sessionHasNoBus() {
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return named != nullptr && named == noBusAddress;
}

void exportBeforeThreads() {
    const auto barred = address(processEnvironment());
    if (!barred)
        return;
    // The programs the application starts get the user's own: a bus the user starts later, or their own
    // autolaunch, is theirs to reach.
    const char* own = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> users = own ? std::optional<std::string>(own) : std::nullopt;
    if (::setenv("DBUS_SESSION_BUS_ADDRESS", barred->c_str(), 1) == 0)
        setForChildren("DBUS_SESSION_BUS_ADDRESS", users);
}

} // namespace vidav::SessionBusAutolaunch
