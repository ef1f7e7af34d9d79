#include "ZovirOrez/Support/Log.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace vidav {
namespace {

int priorityOf(Logger::Level level) {
    switch (level) {
    case Logger::Level::debug:
        return LOG_DEBUG;
    case Logger::Level::info:
        return LOG_INFO;
    case Logger::Level::notice:
        return LOG_NOTICE;
    case Logger::Level::error:
        return LOG_ERR;
    case Logger::Level::fault:
        return LOG_CRIT;
    }
    return LOG_INFO;
}

const char* levelName(Logger::Level level) {
    switch (level) {
    case Logger::Level::debug:
        return "debug";
    case Logger::Level::info:
        return "info";
    case Logger::Level::notice:
        return "notice";
    case Logger::Level::error:
        return "error";
    case Logger::Level::fault:
        return "fault";
    }
    return "info";
}

struct LogFile {
    std::mutex lock;
    std::filesystem::path path;
    int fd = -1;

    void closeFile() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void open() { fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600); }

    void write(Logger::Level level, const std::string& line) {
        const std::lock_guard hold(lock);
        if (path.empty())
            return;
        // Another process (an earlier run) may have moved the file: the size is the one on the path.
        struct stat now {};
        const bool onPath = ::stat(path.c_str(), &now) == 0;
        if (onPath && static_cast<std::uintmax_t>(now.st_size) >= Logger::fileRotationBytes) {
            closeFile();
            const std::filesystem::path rotated = path.string() + ".1";
            ::rename(path.c_str(), rotated.c_str());
        } else if (!onPath) {
            closeFile();
        }
        if (fd < 0)
            open();
        if (fd < 0)
            return;
        const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        char stamp[32];
        const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::string text(stamp, length);
        text += ' ';
        text += levelName(level);
        text += ' ';
        text += line;
        text += '\n';
        const char* data = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, left);
            if (written <= 0)
                return;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
};

std::atomic<bool> debugLines{false};

LogFile& logFile() {
    static LogFile* file = new LogFile; // lives to the very end: loggers log from static destructors too
    return *file;
}

} // namespace

std::filesystem::path Logger::standardFilePath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "vidav" / "vidav.log";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::filesystem::path(home) / ".local" / "state" / "vidav" / "vidav.log";
}

void Logger::setFile(const std::filesystem::path& path) {
    LogFile& file = logFile();
    const std::lock_guard hold(file.lock);
    file.closeFile();
    file.path = path;
    if (path.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    ::chmod(path.parent_path().c_str(), 0700);
}

std::string formatLogLine(std::string_view category, std::string_view message) {
    std::string line;
    line.reserve(category.size() + message.size() + 3);
    line += '[';
    line += category;
    line += "] ";
    line += message;
    return line;
}

void Logger::setDebugLines(bool on) {
    debugLines.store(on, std::memory_order_relaxed);
}

void Logger::log(Level level, std::string_view message) const {
    if (level == Level::debug && !debugLines.load(std::memory_order_relaxed))
        return;
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("vidav", LOG_PID | LOG_NDELAY, LOG_USER); });
    const std::string line = formatLogLine(category_, message);
    ::syslog(priorityOf(level), "%s", line.c_str());
    logFile().write(level, line);
}

} // namespace vidav
