// A crash leaves a report behind for the diagnostics archive: a handler of the fatal signals writes the
// signal, the version and a backtrace into "~/.vidav/crash-reports/", keeping the newest few, then hands the
// signal to whatever handled it before (the default action, or a sanitizer's report), so that it ends the
// process as it would have. The handler makes only async-signal-safe calls: what it needs (the folder, the
// version line, the unwinder) is made ready when it is installed. Two threads struck at once leave one
// report: the first one in writes it, the other waits for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vidav::CrashReports {

/// The reports kept, the one being written among them.
inline constexpr std::size_t kept = 5;

/// Where the reports of the application whose home is `home` go.
std::string folder(std::string_view home);

/// A report's name: "vidav-", the seconds since 1970 in twelve digits, "-", the pid, ".crash". Names of one
/// folder sort as their crashes' times.
std::string reportName(long long seconds, int pid);

/// Installs the handler for the handled signals; `version` heads every report. The handler runs on a stack
/// of its own, so that a stack overflow is reported too, on the calling thread (given one here) and on each
/// thread that made its own `ThreadSignalStack`, as every thread the application starts does; an overflow
/// on a thread a library started without one (Qt's) ends the process without a report. The folder is made
/// at the first crash. Later calls replace the folder and the version. False when a handler could not be set.
bool install(std::string_view reportFolder, std::string_view version);

} // namespace vidav::CrashReports
