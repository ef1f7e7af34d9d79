// What the diagnostics archive holds, and its writing: versions, a few settings, the cards, the recent hook
// events, redacted copies of the agents' configurations and of the sessions file, the application's log, the
// system's version and recent crash reports, all in one folder of one zip.
#pragma once

#include "Vidav/AppState/DiagnosticHookEvent.h"
#include "Vidav/Diagnostics/ZipArchive.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Everything the archive reads, so a test can give its own home, files, clock and commands.
struct DiagnosticsSources {
    /// Every path under it is written with "~" in its place.
    std::string home;
    TimePoint now;
    /// The moment in the local time zone as "yyyyMMdd-HHmmss".
    std::string timeStamp;
    std::string appVersion;
    std::string appBuild;
    /// The system's name and the kernel's release ("Debian GNU/Linux 12 (bookworm), kernel 6.1.0").
    std::string os;
    std::string locale;
    std::string timeZone;
    /// The eight settings the metadata lists, as an object.
    JSONValue settings = JSONValue::object();
    std::string socketPath;
    /// The Claude configuration folder in force.
    std::string claudeConfigDir;
    /// The application's log file; the file rotated aside ("<name>.1") is read first.
    std::filesystem::path logFile;
    /// The journal's lines of the application; it is stopped after `logCommandTimeoutSeconds`.
    ChildCommand logCommand;
    double logCommandTimeoutSeconds = 10;
    std::filesystem::path osReleaseFile = "/etc/os-release";
    /// The kernel as `uname -srvm` prints it.
    std::string kernel;
    /// The session summaries and the hook events, read once each and in this order, where the state lives.
    std::function<JSONValue()> sessions;
    std::function<JSONValue()> hookEvents;
    /// Texts the archive never holds, wherever they stand: the stored webhook URL, whose path is its secret.
    std::vector<std::string> secrets;

    /// The running system's, read at `now`, for `home`. The version and build, which the shell names, and the
    /// two readers stay unset (the archive then holds empty lists).
    static DiagnosticsSources system(TimePoint now, std::string home);
    /// The same for the home the rest of the application reads (`VidavHome::current`).
    static DiagnosticsSources system(TimePoint now);
};

namespace DiagnosticsArchive {

/// The archive's one top folder is this followed by the time stamp.
inline constexpr std::string_view folderPrefix = "Quillmere-Diagnostics-";
/// What stands in place of a configuration or sessions file that does not parse.
inline constexpr std::string_view unparsableNote = "(not exported: this file could not be parsed as JSON, so "
                                                   "it was left out rather than copied unredacted)\n";
/// The most kept of each log source: its newest bytes.
inline constexpr std::size_t maximumLogBytes = std::size_t{4} << 20;
/// The most crash reports copied, the newest ones.
inline constexpr std::size_t maximumCrashReports = 5;

/// `moment` in the local time zone as "yyyyMMdd-HHmmss".
std::string timeStamp(TimePoint moment);

/// The lines of the log file and its rotated file ("<name>.1") written in the two hours before `now`, the
/// newest `share` bytes of them from a line's start: the current file's, and before them the rotated file's
/// while the share lasts. A line without its own time (a continuation) goes with the line before it. However
/// large a file, only its tail is read, back to its newest line before the two hours or the share's worth;
/// a line the seek cut is left out whole.
std::string recentLogFileLines(const std::filesystem::path& logFile, TimePoint now, std::size_t share);

/// One summary per card, in the map's order: short id, status, source, last activity, the folder's name,
/// tool, model, terminal, process and counts; nothing the user wrote.
JSONValue sessionSummaries(const SessionMap& cards);
/// One record per event, oldest first, without the prompt preview; session ids cut to 12 characters.
JSONValue hookEventRecords(const std::deque<DiagnosticHookEvent>& events);

/// The archive's members, every path inside the one top folder, every text redacted. Never fails: a source
/// that cannot be read leaves its file out or holds a note saying why.
std::vector<ZipArchive::Entry> entries(const DiagnosticsSources& sources);

/// Builds the archive and puts it at `destination` in one step (an existing file there is replaced; nothing
/// half-written is ever left there). The error is the sentence the user reads.
[[nodiscard]] std::expected<void, std::string> write(const std::filesystem::path& destination,
                                                     const DiagnosticsSources& sources);

} // namespace DiagnosticsArchive

} // namespace vidav
