#include "ZovirOrez/Bridge/BridgeDebugLog.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"

#include <array>
#include <cerrno>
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

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

} // namespace

BridgeDebugLog::BridgeDebugLog(bool isEnabled)
    : isEnabled(isEnabled), path(defaultPath(VidavHome::system().path)) {}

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

bool BridgeDebugLog::isEnabledInEnvironment(const EnvironmentVariables& environment) {
    const auto found = environment.find(std::string(environmentVariable));
    if (found == environment.end())
        return isEnabledForRawValue(std::nullopt);
    return isEnabledForRawValue(found->second);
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

int BridgeDebugLog::openForAppending() const {
    // Create the folder (one level only) so the first debugging run needs no preparation; a failure shows up
    // as a failing open below.
    if (const auto slash = path.rfind('/'); slash != std::string::npos) {
        const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 && errno == ENOENT)
            ::mkdir(folder.c_str(), 0700);
    }

    // No symbolic link is followed, and a FIFO planted at the path cannot block the agent's hook.
    const int descriptor = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    auto acceptable = [&](const struct stat& info) {
        return S_ISREG(info.st_mode) && info.st_uid == ::getuid();
    };
    struct stat info {};
    bool ok = ::fstat(descriptor, &info) == 0 && acceptable(info);
    if (ok && (info.st_mode & 07777) != 0600)
        ok = ::fchmod(descriptor, 0600) == 0 && ::fstat(descriptor, &info) == 0 && acceptable(info) &&
             (info.st_mode & 07777) == 0600;
    if (!ok) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void BridgeDebugLog::writeLineAndClose(int descriptor, std::string_view message) {
    std::string line;
    line.reserve(message.size() + 24);
    line += '[';
    line += utcTimestamp();
    line += "] ";
    for (const char c : message)
        line += c == '\n' ? ' ' : c;
    line += '\n';

    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t result = ::write(descriptor, line.data() + written, line.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        written += static_cast<std::size_t>(result);
    }
    ::close(descriptor);
}

} // namespace vidav
