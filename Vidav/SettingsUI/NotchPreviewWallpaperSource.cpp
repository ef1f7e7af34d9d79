#include "Vidav/SettingsUI/NotchPreviewWallpaperSource.h"

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vidav::NotchPreviewWallpaperSource {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[at + 1]);
        const int low = hexDigit(text[at + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return decoded;
}

std::optional<std::string> programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

/// The dark variant is the desktop's picture while GNOME prefers dark.
bool gnomePrefersDark(const Inputs& inputs) {
    const auto scheme = inputs.run("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"});
    return scheme && trimmed(*scheme) == "'prefer-dark'";
}

std::vector<std::string> kdeImages(const std::string& configFolder) {
    std::vector<std::string> found;
    std::ifstream file(configFolder + "/plasma-org.kde.plasma.desktop-appletsrc");
    // A configuration file of a few kilobytes: reading stops well before a runaway one hurts.
    std::size_t read = 0;
    for (std::string line; read < (std::size_t{1} << 20) && std::getline(file, line);) {
        read += line.size() + 1;
        const std::string_view text = trimmed(line);
        if (text.starts_with("Image="))
            found.emplace_back(text.substr(6));
    }
    return found;
}

std::vector<std::string> shippedPictures(const std::string& folder) {
    static const std::set<std::string> pictureSuffixes{".jpg", ".jpeg", ".png", ".webp", ".bmp"};
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string suffix = entry.path().extension().string();
        std::ranges::transform(suffix, suffix.begin(), [](unsigned char c) { return std::tolower(c); });
        if (pictureSuffixes.contains(suffix))
            found.push_back(entry.path().string());
    }
    std::ranges::sort(found);
    return found;
}

} // namespace

Inputs systemInputs() {
    Inputs inputs;
    inputs.run = [](const std::string& program,
                    const std::vector<std::string>& arguments) -> std::optional<std::string> {
        const auto found = programOnPath(program);
        if (!found)
            return std::nullopt;
        const CapturedRun run =
            runCaptured({*found, arguments, environmentWith("", std::nullopt)}, commandTimeoutSeconds);
        if (run.status != 0 || run.endedEarly || run.outputOverflowed)
            return std::nullopt;
        return run.standardOutput;
    };
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        inputs.configFolder = config;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        inputs.configFolder = std::string(home) + "/.config";
    inputs.systemFolders = {"/usr/share/images/desktop-base", "/usr/share/backgrounds"};
    return inputs;
}

std::optional<std::string> settingPath(std::string_view value) {
    std::string_view text = trimmed(value);
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    if (text.starts_with("/"))
        return text.find('\0') == std::string_view::npos ? std::optional<std::string>(text) : std::nullopt;
    constexpr std::string_view scheme = "file://";
    if (!text.starts_with(scheme))
        return std::nullopt;
    text.remove_prefix(scheme.size());
    if (text.starts_with("localhost/"))
        text.remove_prefix(std::string_view("localhost").size());
    if (!text.starts_with("/"))
        return std::nullopt;
    return percentDecoded(text);
}

std::vector<std::string> candidates(const Inputs& inputs) {
    std::vector<std::string> found;
    const auto add = [&](const std::optional<std::string>& path) {
        if (path && std::ranges::find(found, *path) == found.end())
            found.push_back(*path);
    };
    if (inputs.run) {
        const char* key = gnomePrefersDark(inputs) ? "picture-uri-dark" : "picture-uri";
        if (const auto uri = inputs.run("gsettings", {"get", "org.gnome.desktop.background", key}))
            add(settingPath(*uri));
        if (const auto listed = inputs.run("xfconf-query", {"-c", "xfce4-desktop", "-l", "-v"})) {
            std::stringstream lines(*listed);
            for (std::string line; std::getline(lines, line);) {
                const auto space = line.find_first_of(" \t");
                if (space != std::string::npos && line.substr(0, space).ends_with("/last-image"))
                    add(settingPath(line.substr(space + 1)));
            }
        }
    }
    if (!inputs.configFolder.empty())
        for (const std::string& image : kdeImages(inputs.configFolder))
            add(settingPath(image));
    for (const std::string& folder : inputs.systemFolders)
        for (const std::string& picture : shippedPictures(folder))
            add(picture);
    return found;
}

bool usableFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    struct stat status {};
    const bool usable = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
                        static_cast<std::uintmax_t>(status.st_size) <= maximumFileBytes;
    ::close(descriptor);
    return usable;
}

} // namespace vidav::NotchPreviewWallpaperSource
