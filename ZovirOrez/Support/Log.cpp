#include "ZovirOrez/Support/Log.h"

#include <mutex>
#include <syslog.h>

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

} // namespace

std::string formatLogLine(std::string_view category, std::string_view message) {
    std::string line;
    line.reserve(category.size() + message.size() + 3);
    line += '[';
    line += category;
    line += "] ";
    line += message;
    return line;
}

void Logger::log(Level level, std::string_view message) const {
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("vidav", LOG_PID | LOG_NDELAY, LOG_USER); });
    const std::string line = formatLogLine(category_, message);
    ::syslog(priorityOf(level), "%s", line.c_str());
}

} // namespace vidav
