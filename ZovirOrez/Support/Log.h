// The logging facade: every component logs through a Logger named after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vidav {

/// Lines go to syslog(3) with the ident "vidav" (journald keeps them), each prefixed with the component's
/// category in brackets so `journalctl -t vidav | grep '\[HookServer\]'` finds one component's lines; once
/// the program names a log file, to that file too, since many desktops and containers run no syslog.
/// Never pass secrets (API keys, webhook addresses, answers typed as secret) or payload contents to a logger.
class Logger {
public:
    /// A log file past this size is moved aside to "<name>.1" (replacing an older one) before the next line.
    static constexpr std::uintmax_t fileRotationBytes = 4 * 1024 * 1024;

    /// "$XDG_STATE_HOME/vidav/vidav.log", else "~/.local/state/vidav/vidav.log"; empty when there is no home.
    static std::filesystem::path standardFilePath();
    /// Every logger's lines also go to `path` from now on (its folder is created, owner-only), each with its
    /// time and level; an empty path stops the file.
    static void setFile(const std::filesystem::path& path);
    /// Debug lines (traces such as the hover machine's every decision) are dropped unless switched on: the
    /// application switches them on when started with VIDAV_DEBUG set.
    static void setDebugLines(bool on);

    enum class Level { debug, info, notice, error, fault };

    /// Keeps its own copy of the category, so a logger may outlive the text it was named with.
    explicit Logger(std::string_view category) : category_(category) {}

    std::string_view category() const { return category_; }

    void log(Level level, std::string_view message) const;
    void debug(std::string_view message) const { log(Level::debug, message); }
    void info(std::string_view message) const { log(Level::info, message); }
    void notice(std::string_view message) const { log(Level::notice, message); }
    void error(std::string_view message) const { log(Level::error, message); }
    void fault(std::string_view message) const { log(Level::fault, message); }

private:
    std::string category_;
};

/// The line a logger writes, without the syslog envelope. Kept separate so tests can check the format.
std::string formatLogLine(std::string_view category, std::string_view message);

} // namespace vidav
