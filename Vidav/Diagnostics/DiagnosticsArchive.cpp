#include "Vidav/Diagnostics/DiagnosticsArchive.h"

#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Diagnostics/DiagnosticsRedactor.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONSortedKeys.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <system_error>

namespace vidav {

namespace fs = std::filesystem;

namespace {

/// The most read of one configuration, sessions file or crash report.
constexpr std::size_t maximumCopiedFileBytes = std::size_t{16} << 20;

/// The archive's files in the order they are added, every path relative to the top folder.
class Members {
public:
    Members(const DiagnosticsSources& sources)
        : home_(sources.home),
          folder_(std::string(DiagnosticsArchive::folderPrefix) + sources.timeStamp + "/") {
        for (const std::string& secret : sources.secrets) {
            if (secret.empty())
                continue;
            secrets_.push_back(secret);
            // As a JSON text writes it, should it hold a character JSON escapes.
            if (std::string quoted = JSONValue(secret).dump(); quoted.substr(1, quoted.size() - 2) != secret)
                secrets_.push_back(quoted.substr(1, quoted.size() - 2));
        }
        entries_.push_back({folder_, {}});
    }

    /// Free text: the known secrets and each credential in it become the marker, home paths "~".
    void addText(const std::string& path, std::string_view text) {
        add(path, DiagnosticsRedactor::redactSecretText(
                      DiagnosticsRedactor::redactHome(withoutSecrets(repairedUTF8(text)), home_)));
    }
    /// A JSON value: credential-looking values become the marker, keys sorted, then home paths become "~".
    void addJSON(const std::string& path, const JSONValue& value, std::string_view ending = "") {
        addRedactedJSON(path, DiagnosticsRedactor::redactSecrets(value), ending);
    }
    /// A JSON value whose credentials are already taken out: keys sorted, then home paths become "~".
    void addRedactedJSON(const std::string& path, const JSONValue& value, std::string_view ending = "") {
        const auto text = ConfigInstaller::prettyJSON(withSortedKeys(value));
        if (!text)
            return;
        add(path, DiagnosticsRedactor::redactHome(*text, home_) + std::string(ending));
    }

    std::vector<ZipArchive::Entry> take() && { return std::move(entries_); }

private:
    /// `text` with every occurrence of a known secret replaced by the marker.
    std::string withoutSecrets(std::string text) const {
        for (const std::string& secret : secrets_)
            for (std::size_t at = text.find(secret); at != std::string::npos;
                 at = text.find(secret, at + DiagnosticsRedactor::marker.size()))
                text.replace(at, secret.size(), DiagnosticsRedactor::marker);
        return text;
    }

    void add(const std::string& path, std::string contents) {
        contents = withoutSecrets(std::move(contents));
        // Each folder once, before its first file.
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            std::string folder = folder_ + path.substr(0, slash + 1);
            if (std::none_of(entries_.begin(), entries_.end(),
                             [&](const auto& e) { return e.name == folder; }))
                entries_.push_back({std::move(folder), {}});
        }
        entries_.push_back({folder_ + path, std::move(contents)});
    }

    std::string home_;
    std::string folder_;
    std::vector<std::string> secrets_;
    std::vector<ZipArchive::Entry> entries_;
};

std::string formatWholeSeconds(TimePoint moment) {
    return formatISO8601(std::chrono::time_point_cast<std::chrono::seconds>(moment));
}

/// ISO 8601 in UTC with milliseconds always written.
std::string formatMilliseconds(TimePoint moment) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(moment - seconds).count();
    std::string text = formatISO8601(seconds);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
    text.insert(text.size() - 1, fraction);
    return text;
}

JSONValue metadata(const DiagnosticsSources& sources) {
    JSONValue object = JSONValue::object();
    object["exportedAt"] = formatWholeSeconds(sources.now);
    object["appVersion"] = sources.appVersion;
    object["appBuild"] = sources.appBuild;
    object["os"] = sources.os;
    object["locale"] = sources.locale;
    object["timeZone"] = sources.timeZone;
    object["socketPath"] = DiagnosticsRedactor::redactHome(sources.socketPath, sources.home);
    object["settings"] = sources.settings;
    return object;
}

/// A JSONC configuration without its comments and secrets, or the note when it does not parse.
void addConfiguration(Members& members, const std::string& name, const fs::path& source) {
    std::error_code error;
    if (!fs::exists(source, error))
        return;
    const auto bytes = readSmallRegularFile(source.string(), maximumCopiedFileBytes);
    std::optional<JSONValue> parsed;
    if (bytes && isValidUTF8(*bytes))
        parsed = parseJSONQuietly(ConfigInstaller::stripJSONComments(*bytes));
    if (!parsed) {
        members.addText("configs/" + name, DiagnosticsArchive::unparsableNote);
        return;
    }
    members.addJSON("configs/" + name, *parsed, "\n");
}

/// The sessions file with each record trimmed, or the note for anything but an array of objects.
void addSessionsFile(Members& members, const fs::path& source) {
    std::error_code error;
    if (!fs::exists(source, error))
        return;
    const auto bytes = readSmallRegularFile(source.string(), maximumCopiedFileBytes);
    std::optional<JSONValue> parsed;
    if (bytes)
        parsed = parseJSONQuietly(*bytes);
    if (!parsed || !ConfigInstaller::isArrayOfObjects(*parsed)) {
        members.addText("configs/persisted-sessions.json", DiagnosticsArchive::unparsableNote);
        return;
    }
    members.addJSON("configs/persisted-sessions.json", DiagnosticsRedactor::redactSessionArray(*parsed),
                    "\n");
}

/// The newest `limit` bytes of `text`, from the start of a line.
std::string tail(std::string text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t start = text.size() - limit;
    const std::size_t newline = text.find('\n', start);
    start = newline == std::string::npos ? start : newline + 1;
    return text.substr(start);
}

/// The bytes of `file` from `from` to `to`, fewer where the file ends sooner.
std::string readRange(int file, std::uint64_t from, std::uint64_t to) {
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got =
            ::pread(file, bytes.data() + have, bytes.size() - have, static_cast<off_t>(from + have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

/// How far back from a log's end its recent lines are looked for, a block at a time.
constexpr std::uint64_t logSeekBlockBytes = std::uint64_t{1} << 20;
/// The longest time stamp a line begins with, read past a block's end so a stamp split by it still parses.
constexpr std::uint64_t logStampBytes = 64;

/// Where the lines of a log of `size` bytes that the archive keeps can begin: seeking back from the end a
/// block at a time, the start of the newest line stamped before `since`, or the first line start that leaves
/// more than `budget` bytes after it; never further back than `budget` and a block, however long the lines.
/// A log written in order has no recent line before it; one out of order keeps what follows it.
std::uint64_t recentLinesStart(int file, std::uint64_t size, TimePoint since, std::uint64_t budget) {
    const std::uint64_t farthest = size > budget + logSeekBlockBytes ? size - budget - logSeekBlockBytes : 0;
    std::uint64_t end = size;
    while (end > farthest) {
        const std::uint64_t begin = std::max(farthest, end > logSeekBlockBytes ? end - logSeekBlockBytes : 0);
        const std::string block = readRange(file, begin, std::min(size, end + logStampBytes));
        const std::string_view bytes(block);
        // Line starts from the newest back: after each newline of the block, and the file's own start.
        std::size_t searchEnd = static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, bytes.size()));
        while (true) {
            const std::size_t newline =
                searchEnd == 0 ? std::string_view::npos : bytes.rfind('\n', searchEnd - 1);
            if (newline == std::string_view::npos && begin != 0)
                break;
            const std::size_t lineAt = newline == std::string_view::npos ? 0 : newline + 1;
            const std::uint64_t lineStart = begin + lineAt;
            if (lineStart < size) {
                std::string_view line = bytes.substr(lineAt, logStampBytes);
                if (const std::size_t lineEnd = line.find('\n'); lineEnd != std::string_view::npos)
                    line = line.substr(0, lineEnd + 1);
                if (const auto stamp = parseISO8601(line.substr(0, line.find(' '))); stamp && *stamp < since)
                    return lineStart;
                if (size - lineStart > budget)
                    return lineStart;
            }
            if (newline == std::string_view::npos)
                return 0;
            searchEnd = newline;
        }
        end = begin;
    }
    return farthest;
}

/// The lines of one log file written since `since`, at most about `budget` of its newest bytes read; a line
/// without its own time (a continuation) goes with the line before it, and a line the seek cut is left out
/// whole. Nothing for a file that is missing or not a regular file.
std::string recentLines(const fs::path& path, TimePoint since, std::uint64_t budget) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return {};
    std::string text;
    std::uint64_t start = 0;
    struct stat status {};
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        start = recentLinesStart(file, size, since, budget);
        // One byte before the start tells whether the start begins a line.
        const std::uint64_t from = start > 0 ? start - 1 : 0;
        text = readRange(file, from, size);
    }
    ::close(file);
    std::size_t at = 0;
    if (start > 0) {
        const std::size_t newline = text.find('\n');
        at = newline == std::string::npos ? text.size() : newline + 1;
    }
    std::string kept;
    bool keeping = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (const auto stamp = parseISO8601(line.substr(0, line.find(' '))))
            keeping = *stamp >= since;
        if (keeping)
            kept.append(line);
        at = end;
    }
    return kept;
}

std::string journalLines(const DiagnosticsSources& sources) {
    if (sources.logCommand.program.empty())
        return {};
    const CapturedRun run = runCaptured(sources.logCommand, sources.logCommandTimeoutSeconds);
    if (!run.startError.empty())
        return "error: " + run.startError + "\n";
    std::string text = tail(run.standardOutput, DiagnosticsArchive::maximumLogBytes);
    if (run.outputOverflowed)
        text += "(cut short: the journal wrote more than could be kept)\n";
    else if (run.endedEarly)
        text += "(cut short: the journal did not finish in time)\n";
    return text;
}

std::string unifiedLog(const DiagnosticsSources& sources) {
    std::string text = "== " + sources.logFile.string() + " ==\n" +
                       DiagnosticsArchive::recentLogFileLines(sources.logFile, sources.now,
                                                              DiagnosticsArchive::maximumLogBytes);
    if (!sources.logCommand.program.empty()) {
        // The program only: its arguments are not the archive's to show.
        text += "== " + sources.logCommand.program + " ==\n" + journalLines(sources);
    }
    return text;
}

std::string osVersionText(const DiagnosticsSources& sources) {
    std::string text = readSmallRegularFile(sources.osReleaseFile.string(), 64 * 1024).value_or("");
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text + sources.kernel + "\n";
}

/// Whether `name` is a crash report's as the handler writes it, under the application's name or its old
/// one in any capitalisation: the name, "-", the time's digits, "-", the pid's digits, ".crash".
bool isCrashReportName(std::string_view name) {
    const std::string lower = lowercased(name);
    std::string_view rest = lower;
    if (rest.starts_with("quillmere-"))
        rest.remove_prefix(std::string_view("quillmere-").size());
    else if (rest.starts_with("vidav-"))
        rest.remove_prefix(std::string_view("vidav-").size());
    else
        return false;
    if (!rest.ends_with(".crash"))
        return false;
    rest.remove_suffix(std::string_view(".crash").size());
    const std::size_t dash = rest.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

/// The newest reports of our own processes, at most five of them.
void addCrashReports(Members& members, const std::string& home) {
    const fs::path folder = fs::path(home) / ".vidav" / "crash-reports";
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error)
        return;
    struct Report {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Report> reports;
    for (const auto& entry : listing) {
        // Regular files named as the crash handler names its reports, of the user's own, and nothing a link
        // leads to: a link named like a report, symbolic or hard, could bring any file of the user's (a
        // ".netrc") into the archive. The read checks the file it opens once more.
        struct stat status {};
        if (!isCrashReportName(entry.path().filename().string()) ||
            ::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
            status.st_uid != ::geteuid())
            continue;
        std::error_code timeError;
        const auto modified = entry.last_write_time(timeError);
        reports.push_back({entry.path(), timeError ? fs::file_time_type::min() : modified});
    }
    std::stable_sort(reports.begin(), reports.end(),
                     [](const Report& a, const Report& b) { return a.modified > b.modified; });
    if (reports.size() > DiagnosticsArchive::maximumCrashReports)
        reports.resize(DiagnosticsArchive::maximumCrashReports);
    for (const Report& report : reports) {
        const auto text = readSmallOwnFile(report.path.string(), maximumCopiedFileBytes);
        if (text && isValidUTF8(*text))
            members.addText("logs/crash-reports/" + report.path.filename().string(), *text);
    }
}

std::string prettyName(const fs::path& osReleaseFile) {
    const std::string text = readSmallRegularFile(osReleaseFile.string(), 64 * 1024).value_or("");
    for (std::string_view line : nonEmptyPieces(text, '\n')) {
        if (!line.starts_with("PRETTY_NAME="))
            continue;
        line.remove_prefix(std::string_view("PRETTY_NAME=").size());
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        return std::string(line);
    }
    return "Linux";
}

std::string localeIdentifier() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            std::string_view locale = value;
            locale = locale.substr(0, locale.find_first_of(".@"));
            return std::string(locale);
        }
    }
    return "C";
}

std::string timeZoneIdentifier() {
    if (const char* tz = std::getenv("TZ"); tz && *tz)
        return std::string(*tz == ':' ? tz + 1 : tz);
    std::error_code error;
    const std::string target = fs::read_symlink("/etc/localtime", error).string();
    if (const std::size_t at = target.find("zoneinfo/"); !error && at != std::string::npos)
        return target.substr(at + std::string_view("zoneinfo/").size());
    if (const auto name = readSmallRegularFile("/etc/timezone", 1024))
        if (const auto trimmedName = trimmedNonEmpty(*name))
            return *trimmedName;
    return "UTC";
}

/// The hook events with their credentials taken out, each keeping its list of the payload's key names: the
/// names are never a payload's values, and the key test would take the whole list ("payloadKeys" holds
/// "key"), leaving the events without what they are read for.
JSONValue hookEventsKeepingKeyNames(const JSONValue& events) {
    JSONValue redacted = DiagnosticsRedactor::redactSecrets(events);
    if (!events.is_array() || !redacted.is_array())
        return redacted;
    for (std::size_t index = 0; index < events.size() && index < redacted.size(); ++index) {
        const JSONValue& event = events[index];
        if (event.is_object() && redacted[index].is_object() && event.contains("payloadKeys"))
            redacted[index]["payloadKeys"] = event["payloadKeys"];
    }
    return redacted;
}

} // namespace

DiagnosticsSources DiagnosticsSources::system(TimePoint now, std::string home) {
    DiagnosticsSources sources;
    sources.home = std::move(home);
    sources.now = now;
    sources.timeStamp = DiagnosticsArchive::timeStamp(now);
    utsname names{};
    std::string release;
    if (::uname(&names) == 0) {
        release = names.release;
        sources.kernel =
            std::string(names.sysname) + " " + names.release + " " + names.version + " " + names.machine;
    }
    sources.os = prettyName(sources.osReleaseFile) + (release.empty() ? "" : ", kernel " + release);
    sources.locale = localeIdentifier();
    sources.timeZone = timeZoneIdentifier();
    SettingsManager::shared();
    SettingsBackend& store = SettingsStore::defaults();
    for (const char* key : {"hideInFullscreen", "hideWhenNoSession", "collapseOnMouseLeave", "smartSuppress"})
        sources.settings[key] = store.boolean(key).value_or(false);
    for (const char* key : {"sessionTimeout", "maxVisibleSessions", "mascotSpeed"})
        sources.settings[key] = store.integer(key).value_or(0);
    sources.settings["displayChoice"] = store.string("displayChoice").value_or("auto");
    for (const std::string& key : SettingsManager::secretKeys())
        if (auto secret = store.string(key))
            sources.secrets.push_back(std::move(*secret));
    sources.socketPath = SocketPath::path();
    sources.claudeConfigDir = ClaudeConfigPaths::configDir();
    sources.logFile = Logger::standardFilePath();
    sources.logCommand = {"/usr/bin/journalctl",
                          {"-t", "vidav", "--since", "2 hours ago", "--no-pager", "-q"},
                          environmentWith({})};
    return sources;
}

DiagnosticsSources DiagnosticsSources::system(TimePoint now) {
    return system(now, VidavHome::current().path);
}

namespace DiagnosticsArchive {

std::string recentLogFileLines(const fs::path& logFile, TimePoint now, std::size_t share) {
    const TimePoint since = now - std::chrono::hours(2);
    std::string kept = recentLines(logFile, since, share);
    if (kept.size() < share)
        kept.insert(0, recentLines(fs::path(logFile.string() + ".1"), since, share - kept.size()));
    return tail(std::move(kept), share);
}

std::string timeStamp(TimePoint moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, length);
}

JSONValue sessionSummaries(const SessionMap& cards) {
    JSONValue list = JSONValue::array();
    for (const auto& [id, card] : cards) {
        JSONValue summary = JSONValue::object();
        summary["id"] = id.substr(0, 8);
        summary["status"] = std::string(rawValue(card.status));
        summary["source"] = card.source;
        summary["lastActivity"] = formatWholeSeconds(card.lastActivity);
        if (card.cwd)
            summary["cwd"] = *card.cwd;
        if (card.currentTool)
            summary["currentTool"] = *card.currentTool;
        if (card.model)
            summary["model"] = *card.model;
        if (const auto terminal = card.terminalName())
            summary["terminal"] = *terminal;
        if (card.cliPid)
            summary["pid"] = *card.cliPid;
        summary["subagentCount"] = card.subagents.size();
        summary["toolHistoryCount"] = card.toolHistory.size();
        list.push_back(DiagnosticsRedactor::redactSession(summary));
    }
    return list;
}

JSONValue hookEventRecords(const std::deque<DiagnosticHookEvent>& events) {
    JSONValue list = JSONValue::array();
    for (const DiagnosticHookEvent& event : events) {
        JSONValue record = JSONValue::object();
        record["timestamp"] = formatMilliseconds(event.timestamp);
        record["eventName"] = event.eventName;
        record["viaPlugin"] = event.viaPlugin;
        JSONValue keys = JSONValue::array();
        for (const std::string& key : event.payloadKeys)
            keys.push_back(key);
        record["payloadKeys"] = std::move(keys);
        if (event.source)
            record["source"] = *event.source;
        if (event.sessionId)
            record["sessionId"] = event.sessionId->substr(0, 12);
        if (event.toolName)
            record["toolName"] = *event.toolName;
        list.push_back(std::move(record));
    }
    return list;
}

std::vector<ZipArchive::Entry> entries(const DiagnosticsSources& sources) {
    Members members(sources);
    members.addJSON("metadata.json", metadata(sources));
    members.addJSON("state/sessions.json", sources.sessions ? sources.sessions() : JSONValue::array());
    members.addRedactedJSON(
        "state/hook-events.json",
        hookEventsKeepingKeyNames(sources.hookEvents ? sources.hookEvents() : JSONValue::array()));

    const fs::path home = sources.home;
    const std::pair<const char*, fs::path> configurations[] = {
        {"claude-settings.json", fs::path(sources.claudeConfigDir) / "settings.json"},
        {"codex-hooks.json", home / ".codex" / "hooks.json"},
        {"gemini-settings.json", home / ".gemini" / "settings.json"},
        {"cursor-hooks.json", home / ".cursor" / "hooks.json"},
        {"qoder-settings.json", home / ".qoder" / "settings.json"},
        {"factory-settings.json", home / ".factory" / "settings.json"},
        {"codebuddy-settings.json", home / ".codebuddy" / "settings.json"},
    };
    for (const auto& [name, path] : configurations)
        addConfiguration(members, name, path);
    addSessionsFile(members, home / ".vidav" / "sessions.json");

    std::error_code error;
    const bool socketExists = fs::exists(fs::symlink_status(sources.socketPath, error));
    members.addText("state/socket.txt",
                    "path: " + sources.socketPath + "\nexists: " + (socketExists ? "true" : "false") + "\n");
    members.addText("logs/unified.log", unifiedLog(sources));
    members.addText("logs/os-version.txt", osVersionText(sources));
    addCrashReports(members, sources.home);
    return std::move(members).take();
}

std::expected<void, std::string> write(const fs::path& destination, const DiagnosticsSources& sources) {
    const auto archive = ZipArchive::build(entries(sources), sources.now);
    if (!archive)
        return std::unexpected("The archive could not be made: " + archive.error() + ".");
    if (auto written = writeFileAtomically(destination, *archive); !written)
        return std::unexpected(written.error().message);
    return {};
}

} // namespace DiagnosticsArchive

} // namespace vidav
