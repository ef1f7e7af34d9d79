// The bridge's opt-in log: one line per step, in a private file, describing events without their contents.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// The bridge runs unseen inside every agent's tool call; when the user sets "VIDAV_DEBUG" it appends what it
/// does to ~/.vidav/vidav-bridge.log. Every failure drops the line silently: the log never stops the bridge.
/// A log left switched on cannot fill the disk: past `rotationBytes` it moves aside to rotatedPath(), and
/// only that one older file is kept.
///
///     const BridgeDebugLog log(BridgeDebugLog::isEnabledInProcessEnvironment());
///     log.append([&] { return BridgeDebugLog::stdinShapeLine(input.size()); });
struct BridgeDebugLog {
    static constexpr std::string_view environmentVariable = "VIDAV_DEBUG";
    /// A log that has reached this size moves aside before the next line is written.
    static constexpr std::uint64_t rotationBytes = 4 * 1024 * 1024;

    bool isEnabled = false;
    std::string path;

    /// Logs to defaultPath() of the home the system reports ($HOME, else the password database); a log that
    /// is off has no path.
    explicit BridgeDebugLog(bool isEnabled);
    BridgeDebugLog(bool isEnabled, std::string path) : isEnabled(isEnabled), path(std::move(path)) {}

    bool operator==(const BridgeDebugLog&) const = default;

    /// Off when absent, blank, or (trimmed, lower-cased) one of "0", "false", "no", "off", "n", "f"; on for
    /// anything else.
    static bool isEnabledForRawValue(std::optional<std::string_view> value);
    /// isEnabledForRawValue() of this process's own "VIDAV_DEBUG".
    static bool isEnabledInProcessEnvironment();

    /// home + "/.vidav/vidav-bridge.log", joined as text.
    static std::string defaultPath(std::string_view home);

    /// Where a full log moves: path + ".1", replacing the file an earlier move left there.
    std::string rotatedPath() const { return std::string(path).append(rotatedSuffix); }

    /// An identifier fit for the log: "<empty>", "<oversized:N>" when it has more than `limit` Unicode
    /// scalars, "<redacted:N>" when any scalar is not an ASCII letter or digit, ".", "_" or "-", else itself.
    static std::string identifier(std::string_view value, std::size_t limit);

    /// "stdin read: <n> bytes".
    static std::string stdinShapeLine(std::size_t byteCount);

    /// "event=… normalized=… session=… bytes=… permission=… question=…", the names passed through
    /// identifier() with the limit 64.
    static std::string eventShapeLine(std::string_view event, std::string_view normalizedEvent,
                                      std::string_view sessionId, std::size_t byteCount, bool isPermission,
                                      bool isQuestion);

    /// Appends "[<UTC time>] <message>" as one line. `message` is called only when the line is about to be
    /// written, so a disabled log costs nothing.
    template <typename MakeMessage>
    requires std::invocable<MakeMessage&>
    void append(MakeMessage&& message) const {
        if (!isEnabled)
            return;
        const int descriptor = openForAppending();
        if (descriptor < 0)
            return;
        writeLineAndClose(descriptor, std::string_view(std::invoke(message)));
    }

    /// append() of a message that is already at hand.
    void append(std::string_view message) const {
        append([message] { return message; });
    }

    /// append() for a signal handler that is about to end the process: only async-signal-safe calls and
    /// buffers of a fixed size. A message longer than about 200 bytes is cut.
    void appendInSignalHandler(std::string_view message) const noexcept;

private:
    static constexpr std::string_view rotatedSuffix = ".1";

    /// The log file opened for appending after its checks (and moved aside first when full), or -1. Safe in
    /// a signal handler.
    int openForAppending() const noexcept;
    static void writeLineAndClose(int descriptor, std::string_view message);
};

} // namespace vidav
