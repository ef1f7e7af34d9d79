// The agents' marks as images: the icon of a source, its settings tile, the tile drawn for a built-in agent
// whose art is not shipped, and the monogram drawn for any other source. Images are made once per source and
// whole size and then served from the caches; a size that cannot be drawn gives a blank image and is not
// cached.
//
// QML reads them through `CliIconProvider` as image://cli-icon/<source>/<size>[/dark|/light] and
// image://cli-icon/tile/<source>/<size>.
#pragma once

#include "Vidav/Panel/AgentSourceIcons.h"

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vidav {

class CliIcons {
public:
    /// Whether light-and-dark art is drawn in its dark variant when the caller does not say.
    using AppearanceSource = std::function<bool()>;
    /// Art is read from "<folder>/<base name>.png"; a folder or file that is missing gives the monogram.
    /// Every settings tile is filled with `brand`.
    CliIcons(std::filesystem::path folder, AppearanceSource prefersDark, QColor brand);

    /// The shipped art folder, the desktop's appearance and the theme's brand colour.
    static CliIcons& shared();
    /// The shipped art folder (empty while the application ships no marks of its own).
    static std::filesystem::path shippedFolder();
    /// Dark when the window background of the application's palette is darker than its text.
    static bool paletteIsDark();

    /// The icon of `source` at `size` × `size` points. `dark` picks a light-and-dark source's variant;
    /// absent, the appearance source decides at each call.
    QImage cliIcon(std::string_view source, double size, std::optional<bool> dark = std::nullopt);
    /// The settings tile: a white silhouette on the brand colour, or the plain icon.
    QImage settingsSourceTile(std::string_view source, double size);

    /// Pixels per point the images are drawn with, so they stay sharp on dense screens.
    static constexpr int pixelsPerPoint = 4;

private:
    struct IconEntry {
        QImage image;               ///< the one image, or the light variant
        std::optional<QImage> dark; ///< the dark variant of a light-and-dark source
    };

    std::optional<QImage> loadArt(std::string_view baseName, double size) const;
    QImage monogramIcon(std::string_view source, double size) const;
    QImage drawnMarkIcon(const AgentSourceIcons::DrawnMark& mark, double size) const;
    const IconEntry& iconEntry(std::string_view source, double size, const std::string& key);

    std::filesystem::path folder_;
    AppearanceSource prefersDark_;
    QColor brand_;
    std::mutex mutex_; ///< QML may ask from its image loading thread
    std::unordered_map<std::string, IconEntry> iconCache_;
    std::unordered_map<std::string, QImage> tileCache_;
};

/// The image provider "cli-icon" over `CliIcons`.
class CliIconProvider final : public QQuickImageProvider {
public:
    explicit CliIconProvider(CliIcons& icons = CliIcons::shared());

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    CliIcons& icons_;
};

} // namespace vidav
