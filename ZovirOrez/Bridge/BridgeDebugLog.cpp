#include "ZovirOrez/Bridge/BridgeDebugLog.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/WriteFully.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {
namespace {

constexpr std::size_t kNameLimit = 64;
constexpr std::array<std::string_view, 6> kFalseValues{"0", "false", "no", "off", "n", "f"};

/// Counts Unicode scalars in UTF-8 and reports whether every one is in the log-safe ASCII set. A byte that
/// does not start a well-formed sequence counts as one scalar (and is not safe).
struct ScalarScan {
    std::size_t count = 0;
    bool allSafe = true;
};

bool isSafeASCII(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

ScalarScan scanScalars(std::string_view text) {
    ScalarScan scan;
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        ++scan.count;
        if (lead < 0x80) {
            scan.allSafe = scan.allSafe && isSafeASCII(lead);
            ++index;
            continue;
        }
        scan.allSafe = false;
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        std::size_t consumed = 1;
        if (length > 0 && index + length <= text.size()) {
            bool wellFormed = true;
            for (std::size_t k = 1; k < length; ++k) {
                const auto c = static_cast<unsigned char>(text[index + k]);
                const unsigned char min = k == 1 ? low : 0x80, max = k == 1 ? high : 0xBF;
                if (c < min || c > max) {
                    wellFormed = false;
                    break;
                }
            }
            if (wellFormed)
                consumed = length;
        }
        index += consumed;
    }
    return scan;
}

/// Writes `value` as `width` decimal digits ending just before `end`, without a library call.
void putDigits(char* end, unsigned long long value, int width) {
    for (int index = 0; index < width; ++index, value /= 10)
        *--end = static_cast<char>('0' + value % 10);
}

constexpr std::size_t kTimestampLength = 20; // 2026-12-15T13:20:05Z

/// The current time as "YYYY-MM-DDTHH:MM:SSZ" in UTC. Computed here rather than by gmtime_r and strftime,
/// which may take the library's locks, so that a signal handler can stamp its line too.
std::array<char, kTimestampLength> utcTimestamp() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    using namespace std::chrono;
    const sys_seconds time{seconds(now.tv_sec)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    std::array<char, kTimestampLength> text{};
    char* at = text.data();
    putDigits(at + 4, static_cast<unsigned>(static_cast<int>(date.year())), 4);
    at[4] = '-';
    putDigits(at + 7, static_cast<unsigned>(date.month()), 2);
    at[7] = '-';
    putDigits(at + 10, static_cast<unsigned>(date.day()), 2);
    at[10] = 'T';
    putDigits(at + 13, static_cast<unsigned long long>(clock.hours().count()), 2);
    at[13] = ':';
    putDigits(at + 16, static_cast<unsigned long long>(clock.minutes().count()), 2);
    at[16] = ':';
    putDigits(at + 19, static_cast<unsigned long long>(clock.seconds().count()), 2);
    at[19] = 'Z';
    return text;
}

/// Opens `path` for appending, creating it with 0600 and following no symbolic link; the open file must be
/// a regular file of this user, its bits set to exactly 0600. A FIFO planted at the path cannot block the
/// agent's hook.
int openCheckedFile(const char* path, struct stat& info) noexcept {
    const int descriptor =
        ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    auto acceptable = [&] { return S_ISREG(info.st_mode) && info.st_uid == ::getuid(); };
    bool ok = ::fstat(descriptor, &info) == 0 && acceptable();
    if (ok && (info.st_mode & 07777) != 0600)
        ok = ::fchmod(descriptor, 0600) == 0 && ::fstat(descriptor, &info) == 0 && acceptable() &&
             (info.st_mode & 07777) == 0600;
    if (!ok) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

BridgeDebugLog::BridgeDebugLog(bool isEnabled)
    // A log that is off writes nowhere: finding the home costs every event's start for nothing.
    : isEnabled(isEnabled), path(isEnabled ? defaultPath(VidavHome::system().path) : std::string()) {}

bool BridgeDebugLog::isEnabledForRawValue(std::optional<std::string_view> value) {
    if (!value)
        return false;
    const std::string normalized = lowercased(trimmed(*value));
    if (normalized.empty())
        return false;
    for (const std::string_view falseValue : kFalseValues)
        if (normalized == falseValue)
            return false;
    return true;
}

bool BridgeDebugLog::isEnabledInProcessEnvironment() {
    const char* value = std::getenv(std::string(environmentVariable).c_str());
    return isEnabledForRawValue(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::string BridgeDebugLog::defaultPath(std::string_view home) {
    return std::string(home) + "/.vidav/vidav-bridge.log";
}

std::string BridgeDebugLog::identifier(std::string_view value, std::size_t limit) {
    if (value.empty())
        return "<empty>";
    const ScalarScan scan = scanScalars(value);
    if (scan.count > limit)
        return "<oversized:" + std::to_string(scan.count) + ">";
    if (!scan.allSafe)
        return "<redacted:" + std::to_string(scan.count) + ">";
    return std::string(value);
}

std::string BridgeDebugLog::stdinShapeLine(std::size_t byteCount) {
    return "stdin read: " + std::to_string(byteCount) + " bytes";
}

std::string BridgeDebugLog::eventShapeLine(std::string_view event, std::string_view normalizedEvent,
                                           std::string_view sessionId, std::size_t byteCount,
                                           bool isPermission, bool isQuestion) {
    return "event=" + identifier(event, kNameLimit) +
           " normalized=" + identifier(normalizedEvent, kNameLimit) +
           " session=" + identifier(sessionId, kNameLimit) + " bytes=" + std::to_string(byteCount) +
           " permission=" + (isPermission ? "true" : "false") +
           " question=" + (isQuestion ? "true" : "false");
}

int BridgeDebugLog::openForAppending() const noexcept {
    // This runs in a signal handler too: no allocation, so the paths it derives live in a fixed buffer.
    std::array<char, PATH_MAX> buffer;
    if (path.empty() || path.size() + rotatedSuffix.size() >= buffer.size())
        return -1;

    // Create the folder (one level only) so the first debugging run needs no preparation; a failure shows up
    // as a failing open below.
    if (const auto slash = path.rfind('/'); slash != std::string::npos) {
        const std::size_t length = slash == 0 ? 1 : slash;
        path.copy(buffer.data(), length);
        buffer[length] = '\0';
        struct stat folder {};
        if (::stat(buffer.data(), &folder) != 0 && errno == ENOENT)
            ::mkdir(buffer.data(), 0700);
    }

    struct stat info {};
    int descriptor = openCheckedFile(path.c_str(), info);
    if (descriptor < 0 || static_cast<std::uint64_t>(info.st_size) < rotationBytes)
        return descriptor;

    // Full: move it aside and start afresh. Several bridges may find it full at once; only the file still at
    // the path moves, so the first one's fresh file does not push out the older lines. (rename replaces a
    // symbolic link at the older name rather than writing through it.)
    struct stat current {};
    if (::lstat(path.c_str(), &current) == 0 && current.st_dev == info.st_dev &&
        current.st_ino == info.st_ino) {
        path.copy(buffer.data(), path.size());
        rotatedSuffix.copy(buffer.data() + path.size(), rotatedSuffix.size());
        buffer[path.size() + rotatedSuffix.size()] = '\0';
        ::rename(path.c_str(), buffer.data());
    }
    ::close(descriptor);
    descriptor = openCheckedFile(path.c_str(), info);
    // When it could not move (a folder in the way, say), the line is dropped rather than the file grown.
    if (descriptor >= 0 && static_cast<std::uint64_t>(info.st_size) >= rotationBytes) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void BridgeDebugLog::writeLineAndClose(int descriptor, std::string_view message) {
    const auto timestamp = utcTimestamp();
    std::string line;
    line.reserve(message.size() + kTimestampLength + 4);
    line += '[';
    line.append(timestamp.data(), timestamp.size());
    line += "] ";
    for (const char c : message)
        line += c == '\n' ? ' ' : c;
    line += '\n';
    writeFully(descriptor, line);
    ::close(descriptor);
}

void BridgeDebugLog::appendInSignalHandler(std::string_view message) const noexcept {
    if (!isEnabled)
        return;
    const int descriptor = openForAppending();
    if (descriptor < 0)
        return;
    std::array<char, 256> line;
    const auto timestamp = utcTimestamp();
    std::size_t length = 0;
    line[length++] = '[';
    for (const char c : timestamp)
        line[length++] = c;
    line[length++] = ']';
    line[length++] = ' ';
    for (const char c : message) {
        if (length == line.size() - 1)
            break;
        line[length++] = c == '\n' ? ' ' : c;
    }
    line[length++] = '\n';
    writeFully(descriptor, std::string_view(line.data(), length));
    ::close(descriptor);
}

} // namespace vidav
