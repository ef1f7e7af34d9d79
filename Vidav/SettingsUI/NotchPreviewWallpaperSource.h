// Where the backdrop of the zidize miniatures comes from: the desktop's own picture (GNOME's "picture-uri",
// or "picture-uri-dark" in dark mode, through gsettings; KDE's "Image=" of the Plasma desktop's applets file;
// XFCE's "last-image" through xfconf-query), then the pictures the system ships. Only file:// addresses and
// plain paths of regular files under a size cap are kept. Every step may block (the desktop commands run
// under a time-out), so the walk runs on a worker, never on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

namespace NotchPreviewWallpaperSource {

/// The largest picture file read: a bigger one is passed over unread.
inline constexpr std::uintmax_t maximumFileBytes = std::uintmax_t{64} << 20;
/// The longest side of the decoded picture, in pixels.
inline constexpr int maximumPixelSide = 1600;
/// How long a desktop command may take before it counts as giving no picture.
inline constexpr double commandTimeoutSeconds = 2;

/// What the walk reads: a desktop command's standard output (none when it is missing, fails or hangs), the
/// user's configuration folder and the folders of shipped pictures, in order.
struct Inputs {
    std::function<std::optional<std::string>(const std::string& program,
                                             const std::vector<std::string>& arguments)>
        run;
    std::string configFolder;
    std::vector<std::string> systemFolders;
};

/// The running system's: the desktop commands through the process runner, $XDG_CONFIG_HOME (else
/// ~/.config), /usr/share/images/desktop-base and /usr/share/backgrounds.
Inputs systemInputs();

/// The path a desktop setting names: a file:// address (quoted as gsettings prints it, percent-escapes
/// decoded, "localhost" as its host) or an absolute path; none for anything else (http://, a relative path,
/// an empty text, an escape that decodes to NUL).
std::optional<std::string> settingPath(std::string_view value);

/// The candidates, the desktop's pictures first, then the shipped pictures of each folder by name, without
/// repeats. Nothing is opened.
std::vector<std::string> candidates(const Inputs& inputs);

/// The path is a regular file we may read, not empty and at most `maximumFileBytes`: opened without blocking
/// (a FIFO never stalls the walk) and judged by what was opened.
bool usableFile(const std::string& path);

} // namespace NotchPreviewWallpaperSource

} // namespace vidav
