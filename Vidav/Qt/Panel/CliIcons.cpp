#include "Vidav/Qt/Panel/CliIcons.h"

#include "Vidav/Panel/AgentSourceIcons.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace vidav {
namespace {

int pixelSide(double size) {
    return std::max(1, static_cast<int>(std::ceil(size * CliIcons::pixelsPerPoint)));
}

QImage blankImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

CliIcons::CliIcons(std::filesystem::path folder, AppearanceSource prefersDark, QColor brand)
    : folder_(std::move(folder)), prefersDark_(std::move(prefersDark)), brand_(brand) {}

CliIcons& CliIcons::shared() {
    static CliIcons icons(shippedFolder(), &CliIcons::paletteIsDark,
                          QmlVidavTheme::color(VidavTheme::sourceBrand));
    return icons;
}

std::filesystem::path CliIcons::shippedFolder() {
    // We ship no agent's logo; a folder of marks of our own would go here.
    return std::filesystem::path(VIDAV_SOURCE_RESOURCES_DIR) / AgentSourceIcons::iconFolder;
}

bool CliIcons::paletteIsDark() {
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

std::optional<QImage> CliIcons::loadArt(std::string_view baseName, double size) const {
    if (folder_.empty())
        return std::nullopt;
    const std::filesystem::path file = folder_ / (std::string(baseName) + ".png");
    QImage art;
    if (!art.load(QString::fromStdString(file.string())) || art.isNull())
        return std::nullopt;
    const int side = pixelSide(size);
    return art.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage CliIcons::monogramIcon(std::string_view source, double size) const {
    const int side = pixelSide(size);
    QImage image = blankImage(side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF canvas(0, 0, side, side);
    QPainterPath clip;
    const double inset = 0.02 * side;
    clip.addRoundedRect(canvas.adjusted(inset, inset, -inset, -inset), 0.22 * side, 0.22 * side);
    painter.setClipPath(clip);
    painter.fillRect(canvas, QColor::fromHsvF(static_cast<float>(AgentSourceIcons::monogramHue(source)),
                                              0.55f, 0.72f, 1.0f));
    const QString letter = QString::fromStdString(AgentSourceIcons::monogramLetter(source)).toUpper();
    if (!letter.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.58 * side))));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(canvas, Qt::AlignCenter, letter);
    }
    return image;
}

QImage CliIcons::drawnMarkIcon(const AgentSourceIcons::DrawnMark& mark, double size) const {
    const int side = pixelSide(size);
    QImage image = blankImage(side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The monogram's rounded square, so a drawn tile and a user agent's monogram sit together on a card.
    const QRectF canvas(0, 0, side, side);
    const double inset = 0.02 * side;
    QPainterPath shape;
    shape.addRoundedRect(canvas.adjusted(inset, inset, -inset, -inset), 0.22 * side, 0.22 * side);
    painter.fillPath(shape, QColor::fromRgb(mark.fill));
    const QString letters = QString::fromStdString(std::string(mark.letters));
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // Two letters must fit the square's width with a margin; one stands as large as the monogram's.
    double pixels = (letters.size() > 1 ? 0.46 : 0.58) * side;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    const double room = 0.8 * side;
    if (const double wide = QFontMetricsF(font).horizontalAdvance(letters); wide > room) {
        pixels *= room / wide;
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(pixels))));
    }
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(mark.ink));
    painter.drawText(canvas, Qt::AlignCenter, letters);
    return image;
}

const CliIcons::IconEntry& CliIcons::iconEntry(std::string_view source, double size, const std::string& key) {
    if (const auto found = iconCache_.find(key); found != iconCache_.end())
        return found->second;
    IconEntry entry;
    bool made = false;
    if (const auto variants = AgentSourceIcons::appearanceVariants(source)) {
        auto light = loadArt(variants->light, size);
        auto dark = loadArt(variants->dark, size);
        if (light && dark) {
            entry.image = std::move(*light);
            entry.dark = std::move(*dark);
            made = true;
        }
    }
    if (!made) {
        if (const auto file = AgentSourceIcons::iconFile(source)) {
            if (auto art = loadArt(*file, size)) {
                entry.image = std::move(*art);
                made = true;
            }
        }
    }
    if (!made) {
        const auto mark = AgentSourceIcons::drawnMark(source);
        entry.image = mark ? drawnMarkIcon(*mark, size) : monogramIcon(source, size);
    }
    return iconCache_.emplace(key, std::move(entry)).first->second;
}

QImage CliIcons::cliIcon(std::string_view source, double size, std::optional<bool> dark) {
    const auto key = AgentSourceIcons::cacheKey(source, size);
    if (!key)
        return blankImage(1);
    const std::lock_guard lock(mutex_);
    const IconEntry& entry = iconEntry(source, size, *key);
    if (!entry.dark)
        return entry.image;
    return dark.value_or(prefersDark_ && prefersDark_()) ? *entry.dark : entry.image;
}

QImage CliIcons::settingsSourceTile(std::string_view source, double size) {
    const auto key = AgentSourceIcons::cacheKey(source, size);
    if (!key)
        return blankImage(1);
    const auto art = AgentSourceIcons::tileArt(source);
    if (!art)
        return cliIcon(source, size);
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = tileCache_.find(*key); found != tileCache_.end())
            return found->second;
    }
    const int side = pixelSide(size);
    const int box = std::max(1, static_cast<int>(std::lround(art->box * side)));
    const auto icon = loadArt(art->file, static_cast<double>(box) / pixelsPerPoint);
    if (!icon)
        return cliIcon(source, size);

    // The icon's own shape in white: its alpha kept, its colour replaced.
    QImage silhouette = icon->scaled(box, box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter layer(&silhouette);
        layer.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layer.fillRect(silhouette.rect(), Qt::white);
    }
    QImage tile = blankImage(side);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, side, side), 0.25 * side, 0.25 * side);
        painter.fillPath(shape, brand_);
        const double origin = (side - box) / 2.0;
        painter.drawImage(QPointF(origin, origin), silhouette);
    }
    const std::lock_guard lock(mutex_);
    return tileCache_.emplace(*key, std::move(tile)).first->second;
}

CliIconProvider::CliIconProvider(CliIcons& icons)
    : QQuickImageProvider(QQuickImageProvider::Image), icons_(icons) {}

QImage CliIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QStringList parts = id.split('/');
    const bool tile = parts.size() == 3 && parts[0] == "tile";
    if (tile)
        parts.removeFirst();
    std::optional<bool> dark;
    if (!tile && parts.size() == 3 && (parts[2] == "dark" || parts[2] == "light")) {
        dark = parts[2] == "dark";
        parts.removeLast();
    }
    bool numeric = false;
    const double points = parts.size() == 2 ? parts[1].toDouble(&numeric) : 0;
    QImage image;
    if (numeric) {
        const std::string source = parts[0].toStdString();
        image = tile ? icons_.settingsSourceTile(source, points) : icons_.cliIcon(source, points, dark);
    } else {
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (requestedSize.isValid() && requestedSize != image.size())
        image = image.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (size != nullptr)
        *size = image.size();
    return image;
}

} // namespace vidav
