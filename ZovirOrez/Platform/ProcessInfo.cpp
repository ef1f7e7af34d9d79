#include "ZovirOrez/Platform/ProcessInfo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vidav::ProcessInfo {
namespace {

/// A /proc file read whole. These files report a size of 0, so they are read until end of file. A file
/// larger than `limit` counts as unreadable: a cut-off argument block could otherwise end on a NUL and pass
/// for a complete but shorter argument list.
std::optional<std::string> readProcFile(const std::string& path, std::size_t limit) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::string contents;
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || contents.size() + static_cast<std::size_t>(count) > limit) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0)
            break;
        contents.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return contents;
}

std::string procPath(std::int32_t pid, std::string_view file) {
    return "/proc/" + std::to_string(pid) + "/" + std::string(file);
}

template <typename Number> bool parseNumber(std::string_view field, Number& out) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
    return error == std::errc() && end == field.data() + field.size();
}

std::string_view fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The script an interpreter runs: the first argument after the interpreter that is not an option. Bun and
/// Deno are also started as "<runtime> run <script>".
std::optional<std::string> interpretedScript(std::string_view interpreter,
                                             const std::vector<std::string>& argv) {
    const bool hasRunCommand = interpreter == "bun" || interpreter == "deno";
    for (std::size_t index = 1; index < argv.size(); ++index) {
        const std::string& argument = argv[index];
        if (argument.empty() || argument.front() == '-')
            continue;
        if (hasRunCommand && index == 1 && argument == "run")
            continue;
        return argument;
    }
    return std::nullopt;
}

/// The target of a /proc link. A file unlinked while open (an agent that updated itself while running still
/// runs the old file) is marked " (deleted)" by the kernel, which no rule on a path expects: the mark goes.
std::optional<std::string> readLinkedPath(const std::string& link) {
    std::array<char, PATH_MAX> buffer;
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return std::nullopt;
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    constexpr std::string_view deletedMark = " (deleted)";
    if (path.ends_with(deletedMark))
        path.resize(path.size() - deletedMark.size());
    return path;
}

bool deviceMatches(const std::string& path, unsigned int wantedMajor, unsigned int wantedMinor) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) == wantedMajor && minor(status.st_rdev) == wantedMinor;
}

std::optional<std::string> findDeviceIn(const std::string& folder, unsigned int wantedMajor,
                                        unsigned int wantedMinor) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_type != DT_CHR && entry->d_type != DT_UNKNOWN)
            continue;
        std::string candidate = folder + "/" + entry->d_name;
        if (deviceMatches(candidate, wantedMajor, wantedMinor)) {
            found = std::move(candidate);
            break;
        }
    }
    ::closedir(directory);
    return found;
}

} // namespace

std::optional<ProcessStat> parseStat(std::string_view text) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStat stat;
    if (!parseNumber(text.substr(0, open == 0 ? 0 : open - 1), stat.pid))
        return std::nullopt;
    // Fields after the command name, numbered as in proc(5): 3 state, 4 ppid, 7 tty_nr, 22 starttime.
    std::string_view rest = text.substr(close + 1);
    int field = 2;
    bool haveState = false, haveParent = false, haveTTY = false, haveStart = false;
    while (!rest.empty() && !haveStart) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const auto end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, end);
        rest.remove_prefix(end);
        ++field;
        if (field == 3) {
            haveState = value.size() == 1;
            stat.state = haveState ? value.front() : 0;
        } else if (field == 4)
            haveParent = parseNumber(value, stat.parentPID);
        else if (field == 7) {
            // Printed as a signed int; the device number is its bit pattern.
            std::int64_t signedNumber = 0;
            haveTTY = parseNumber(value, signedNumber);
            stat.ttyNumber = static_cast<std::uint32_t>(signedNumber);
        } else if (field == 22)
            haveStart = parseNumber(value, stat.startTicks);
    }
    if (!haveState || !haveParent || !haveTTY || !haveStart)
        return std::nullopt;
    return stat;
}

std::optional<ProcessStat> readStat(std::int32_t pid) {
    const auto text = readStatText(pid);
    if (!text)
        return std::nullopt;
    return parseStat(*text);
}

std::optional<std::string> readStatText(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    return readProcFile(procPath(pid, "stat"), 4096);
}

std::optional<std::string_view> commandNameInStat(std::string_view text) {
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

std::optional<TimePoint> bootTime() {
    static const std::optional<TimePoint> booted = []() -> std::optional<TimePoint> {
        const auto text = readProcFile("/proc/stat", 1u << 20);
        if (!text)
            return std::nullopt;
        const auto at = text->find("\nbtime ");
        if (at == std::string::npos)
            return std::nullopt;
        const auto start = at + 7;
        const auto end = std::min(text->find('\n', start), text->size());
        std::int64_t seconds = 0;
        if (!parseNumber(std::string_view(*text).substr(start, end - start), seconds))
            return std::nullopt;
        return TimePoint(std::chrono::seconds(seconds));
    }();
    return booted;
}

std::optional<TimePoint> startTimeFromTicks(std::uint64_t startTicks) {
    const auto booted = bootTime();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!booted || ticksPerSecond <= 0)
        return std::nullopt;
    return *booted + std::chrono::seconds(startTicks / static_cast<std::uint64_t>(ticksPerSecond));
}

std::optional<TimePoint> startTime(std::int32_t pid) {
    const auto stat = readStat(pid);
    if (!stat)
        return std::nullopt;
    return startTimeFromTicks(stat->startTicks);
}

std::optional<std::int32_t> parentPid(std::int32_t pid) {
    const auto stat = readStat(pid);
    if (!stat)
        return std::nullopt;
    return stat->parentPID;
}

bool isZombie(const ProcessStat& stat) {
    return stat.state == 'Z' || stat.state == 'X';
}

std::vector<std::int32_t> childPids(std::int32_t pid) {
    std::vector<std::int32_t> children;
    if (pid < 1)
        return children;
    const auto keep = [&](std::int32_t child) {
        if (child >= 1 && child != pid &&
            std::find(children.begin(), children.end(), child) == children.end())
            children.push_back(child);
    };
    // Each thread lists the children it forked; the file exists where the kernel was built with it.
    const std::string tasks = procPath(pid, "task");
    bool listed = false;
    if (DIR* directory = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            if (entry->d_name[0] == '.')
                continue;
            const auto text = readProcFile(tasks + "/" + entry->d_name + "/children", 1u << 20);
            if (!text)
                continue;
            listed = true;
            std::string_view rest = *text;
            while (!rest.empty()) {
                const auto start = rest.find_first_not_of(" \n");
                if (start == std::string_view::npos)
                    break;
                rest.remove_prefix(start);
                const auto end = std::min(rest.find_first_of(" \n"), rest.size());
                std::int32_t child = 0;
                if (parseNumber(rest.substr(0, end), child))
                    keep(child);
                rest.remove_prefix(end);
            }
        }
        ::closedir(directory);
    }
    if (listed)
        return children;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return children;
    while (const dirent* entry = ::readdir(processes)) {
        std::int32_t candidate = 0;
        if (!parseNumber(std::string_view(entry->d_name), candidate))
            continue;
        if (const auto stat = readStat(candidate); stat && stat->parentPID == pid)
            keep(candidate);
    }
    ::closedir(processes);
    return children;
}

bool hasLiveBackgroundDescendant(std::int32_t pid, int maxDepth) {
    if (pid < 1 || maxDepth < 1)
        return false;
    for (const std::int32_t child : childPids(pid)) {
        bool live = false;
        if (const auto stat = readStat(child))
            live = !isZombie(*stat);
        else
            live = ::kill(child, 0) == 0 || errno == EPERM;
        if (live || hasLiveBackgroundDescendant(child, maxDepth - 1))
            return true;
    }
    return false;
}

std::vector<std::string> openFilePaths(std::int32_t pid) {
    std::vector<std::string> paths;
    if (pid < 1)
        return paths;
    const std::string folder = procPath(pid, "fd");
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return paths;
    std::vector<int> descriptors;
    while (const dirent* entry = ::readdir(directory)) {
        int descriptor = 0;
        if (parseNumber(std::string_view(entry->d_name), descriptor))
            descriptors.push_back(descriptor);
    }
    ::closedir(directory);
    std::sort(descriptors.begin(), descriptors.end());
    for (const int descriptor : descriptors) {
        // Sockets, pipes and anonymous inodes read as "socket:[…]", "pipe:[…]", "anon_inode:…".
        auto path = readLinkedPath(folder + "/" + std::to_string(descriptor));
        if (path && path->starts_with('/'))
            paths.push_back(std::move(*path));
    }
    return paths;
}

bool isScriptInterpreter(std::string_view executablePath) {
    const std::string_view name = fileName(executablePath);
    static constexpr std::array<std::string_view, 6> plainNames{"node", "nodejs", "bun",
                                                                "deno", "ruby",   "perl"};
    for (const std::string_view plain : plainNames)
        if (name == plain)
            return true;
    // python, python3, python3.12 …
    if (!name.starts_with("python"))
        return false;
    for (const char c : name.substr(6))
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::optional<std::string> linkedExecutablePath(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    return readLinkedPath(procPath(pid, "exe"));
}

std::optional<std::string> executablePath(std::int32_t pid) {
    const auto linked = linkedExecutablePath(pid);
    if (!linked)
        return std::nullopt;
    const std::string& path = *linked;
    if (!isScriptInterpreter(path))
        return path;
    if (const auto argv = arguments(pid))
        if (const auto script = interpretedScript(fileName(path), *argv))
            return path + " " + *script;
    return path;
}

std::optional<std::vector<std::string>> parseArguments(std::string_view block) {
    if (block.empty() || block.back() != '\0')
        return std::nullopt;
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < block.size()) {
        const auto end = block.find('\0', start);
        result.emplace_back(block.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::optional<std::vector<std::string>> arguments(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    // ARG_MAX-sized blocks are possible; the kernel's own limit for the whole argument area is far larger
    // than any agent's command line, so a generous bound costs nothing in practice.
    const auto block = readProcFile(procPath(pid, "cmdline"), 4u << 20);
    if (!block)
        return std::nullopt;
    return parseArguments(*block);
}

std::optional<EnvironmentVariables> environment(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    const auto block = readProcFile(procPath(pid, "environ"), 4u << 20);
    if (!block)
        return std::nullopt;
    return parseEnvironmentBlock(*block);
}

std::optional<std::string> terminalDevicePath(std::uint64_t ttyNumber) {
    if (ttyNumber == 0)
        return std::nullopt;
    const auto wantedMajor = static_cast<unsigned int>((ttyNumber >> 8) & 0xfff);
    const auto wantedMinor = static_cast<unsigned int>((ttyNumber & 0xff) | ((ttyNumber >> 12) & 0xfff00));
    // Pseudo-terminal slaves use majors 136-143, each holding 256 consecutive pty numbers.
    if (wantedMajor >= 136 && wantedMajor <= 143) {
        const std::string direct = "/dev/pts/" + std::to_string((wantedMajor - 136) * 256 + wantedMinor);
        if (deviceMatches(direct, wantedMajor, wantedMinor))
            return direct;
    }
    if (auto found = findDeviceIn("/dev/pts", wantedMajor, wantedMinor))
        return found;
    return findDeviceIn("/dev", wantedMajor, wantedMinor);
}

std::optional<std::string> controllingTerminalPath(std::int32_t pid) {
    const auto stat = readStat(pid);
    if (!stat)
        return std::nullopt;
    return terminalDevicePath(stat->ttyNumber);
}

} // namespace vidav::ProcessInfo
