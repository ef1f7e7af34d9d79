// What the program's own command line asks for, decided before anything is written: asking for help or the
// version must not install hooks, take the instance lock or open a window.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav::CommandLine {

enum class Request {
    run,     ///< start the application (Qt reads the rest of the arguments)
    help,    ///< "--help" or "-h": print the usage and exit 0
    version, ///< "--version": print the version and exit 0
};

/// The request of `arguments` (without the program's name): the first "--help", "-h" or "--version" wins.
Request parse(const std::vector<std::string>& arguments);

/// The usage text, ending in a line break.
std::string helpText();
/// "vidav <version> (<build>)" and a line break.
std::string versionText();

/// The one line (without a line break) that tells a person started without a display what to do, or absent
/// when Qt has somewhere to draw: a platform named by QT_QPA_PLATFORM or "-platform" other than X11's, an X
/// display in DISPLAY (or "-display"), or, with no platform named, a Wayland one in WAYLAND_DISPLAY.
std::optional<std::string> displayProblem(const EnvironmentVariables& environment,
                                          const std::vector<std::string>& arguments);

} // namespace vidav::CommandLine
