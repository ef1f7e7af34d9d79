// The screen of a private X display as a QImage, read straight from the server: a test that looks at the
// screen again and again until it shows something pays for one request a look, where a screenshot program
// started for each look cost a process, a PNG encoded and the PNG read back.
#pragma once

#include "XvfbDisplay.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstring>
#include <filesystem>

namespace vidav::testing {

/// What `display` shows now (RGB32), or of `area` of it when `area` is not empty; null when it cannot be
/// read.
inline QImage screenImage(const XvfbDisplay& display, const QRect& area = {}) {
    const auto pixels =
        area.isEmpty() ? display.capture() : display.capture(area.x(), area.y(), area.width(), area.height());
    if (!pixels)
        return {};
    QImage image(pixels->width, pixels->height, QImage::Format_RGB32);
    for (int row = 0; row < pixels->height; ++row)
        std::memcpy(image.scanLine(row), pixels->argb.data() + static_cast<std::size_t>(row) * pixels->width,
                    static_cast<std::size_t>(pixels->width) * 4);
    return image;
}

/// `image` kept as the PNG `file` for a person to look at. Compressed lightly: the waiting looks write their
/// file at each look, and a screenshot folder's size matters less than the run's time.
inline bool keepScreenImage(const QImage& image, const std::filesystem::path& file) {
    return !image.isNull() && image.save(QString::fromStdString(file.string()), "PNG", 80);
}

/// What `display` shows now, also kept as the PNG `file`; null when it cannot be read.
inline QImage keptScreenImage(const XvfbDisplay& display, const std::filesystem::path& file) {
    QImage image = screenImage(display);
    keepScreenImage(image, file);
    return image;
}

} // namespace vidav::testing
