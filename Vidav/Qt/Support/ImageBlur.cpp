#include "Vidav/Qt/Support/ImageBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace vidav::ImageBlur {
namespace {

/// One pass of a box blur of half-width `half` along rows or columns over `values`.
void boxBlur(std::vector<float>& values, int width, int height, int half, bool rows) {
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int index = 0; index < lines; ++index) {
        const auto at = [&](int position) -> float& {
            return rows ? values[static_cast<std::size_t>(index * width + position)]
                        : values[static_cast<std::size_t>(position * width + index)];
        };
        float sum = 0;
        for (int position = -half; position <= half; ++position)
            sum += position >= 0 && position < length ? at(position) : 0;
        for (int position = 0; position < length; ++position) {
            line[static_cast<std::size_t>(position)] = sum / float(2 * half + 1);
            const int leaving = position - half;
            const int entering = position + half + 1;
            sum += (entering < length ? at(entering) : 0) - (leaving >= 0 ? at(leaving) : 0);
        }
        for (int position = 0; position < length; ++position)
            at(position) = line[static_cast<std::size_t>(position)];
    }
}

} // namespace

int halfWidth(double radius) {
    return std::max(1, int(std::lround(radius / 2)));
}

int spread(double radius) {
    return 3 * halfWidth(radius);
}

void blurChannel(std::vector<float>& values, int width, int height, double radius) {
    // Three box passes each way come close to a Gaussian blur of the radius.
    const int half = halfWidth(radius);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(values, width, height, half, true);
        boxBlur(values, width, height, half, false);
    }
}

QImage blurred(const QImage& image, double radius) {
    if (image.isNull())
        return {};
    const int margin = spread(radius);
    const int width = image.width() + 2 * margin;
    const int height = image.height() + 2 * margin;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Premultiplied channels blur apart without dark fringes: alpha, red, green, blue.
    std::array<std::vector<float>, 4> channels;
    for (auto& channel : channels)
        channel.assign(static_cast<std::size_t>(width * height), 0.0f);
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const auto at = static_cast<std::size_t>((y + margin) * width + x + margin);
            channels[0][at] = float(qAlpha(row[x]));
            channels[1][at] = float(qRed(row[x]));
            channels[2][at] = float(qGreen(row[x]));
            channels[3][at] = float(qBlue(row[x]));
        }
    }
    for (auto& channel : channels)
        blurChannel(channel, width, height, radius);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    const auto level = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 255.0f))); };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(y * width + x);
            const int alpha = level(channels[0][at]);
            // Rounding apart may leave a colour a step above its alpha: premultiplied, it may not be.
            row[x] = qRgba(std::min(level(channels[1][at]), alpha), std::min(level(channels[2][at]), alpha),
                           std::min(level(channels[3][at]), alpha), alpha);
        }
    }
    return result;
}

} // namespace vidav::ImageBlur
