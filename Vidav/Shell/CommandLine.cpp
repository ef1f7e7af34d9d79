#include "Vidav/Shell/CommandLine.h"

#include "Vidav/Shell/AppVersion.h"

#include <algorithm>

namespace vidav::CommandLine {

namespace {

std::string variable(const EnvironmentVariables& environment, const std::string& name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

/// The value after `option` ("-platform xcb"), or absent.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::string_view option) {
    const auto found = std::ranges::find(arguments, option);
    if (found == arguments.end() || found + 1 == arguments.end())
        return std::nullopt;
    return *(found + 1);
}

} // namespace

Request parse(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return Request::help;
        if (argument == "--version")
            return Request::version;
    }
    return Request::run;
}

std::string helpText() {
    return "Usage: vidav [--help] [--version]\n"
           "\n"
           "Shows the sessions of the coding agents on this machine as cards in a panel at the top of the\n"
           "screen. At launch it writes its hooks into the configuration of every agent it detects.\n"
           "\n"
           "  -h, --help   print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Environment:\n"
           "  DISPLAY                       the X display to show the panel on\n"
           "  QT_QPA_PLATFORM=offscreen     run headless (the hook socket and sessions work, nothing is "
           "drawn)\n"
           "  VIDAV_SOCKET_PATH             the hook socket (default /tmp/vidav-<uid>.sock)\n"
           "  VIDAV_SSH_PATH                the ssh program for remote hosts (default /usr/bin/ssh)\n"
           "\n"
           "The log is written to $XDG_STATE_HOME/vidav/vidav.log (default "
           "~/.local/state/vidav/vidav.log).\n";
}

std::string versionText() {
    return "vidav " + AppVersion::current() + " (" + AppVersion::build() + ")\n";
}

std::optional<std::string> displayProblem(const EnvironmentVariables& environment,
                                          const std::vector<std::string>& arguments) {
    std::string platform =
        optionValue(arguments, "-platform").value_or(variable(environment, "QT_QPA_PLATFORM"));
    platform = platform.substr(0, platform.find(':')); // "offscreen:option=value"
    // Only X11 is checked: Qt finds a Wayland compositor's default socket without being told.
    if (!platform.empty() && platform != "xcb")
        return std::nullopt;
    if (!variable(environment, "DISPLAY").empty() || optionValue(arguments, "-display"))
        return std::nullopt;
    if (platform.empty() && !variable(environment, "WAYLAND_DISPLAY").empty())
        return std::nullopt;
    return "vidav: no display to show the panel on: set DISPLAY (run it from a desktop session), or set "
           "QT_QPA_PLATFORM=offscreen to run it headless";
}

} // namespace vidav::CommandLine
