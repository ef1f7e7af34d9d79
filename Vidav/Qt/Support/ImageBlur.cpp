#include "Vidav/Qt/Support/ImageBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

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

/// A pixel's four channels, worked on together.
using Pixel = float __attribute__((vector_size(16)));

Pixel load(const float* at) {
    Pixel pixel;
    std::memcpy(&pixel, at, sizeof pixel);
    return pixel;
}

void store(float* at, Pixel pixel) {
    std::memcpy(at, &pixel, sizeof pixel);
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
    Workspace workspace;
    return blurred(image, radius, workspace);
}

QImage blurred(const QImage& image, double radius, Workspace& workspace) {
    if (image.isNull())
        return {};
    const int margin = spread(radius);
    const int half = halfWidth(radius);
    const int width = image.width() + 2 * margin;
    const int height = image.height() + 2 * margin;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Premultiplied channels blur apart without dark fringes. The four of a pixel lie side by side, and
    // both ways run along rows (a column's sums kept for a whole row at once), so that every pass reads
    // and writes memory in order: the picture of a tall surface is blurred within a frame.
    const auto rowLength = static_cast<std::size_t>(width) * 4;
    std::vector<float>& values = workspace.values;
    std::vector<float>& scratch = workspace.scratch;
    values.assign(rowLength * static_cast<std::size_t>(height), 0.0f);
    scratch.resize(values.size());
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* out =
            values.data() + static_cast<std::size_t>(y + margin) * rowLength + std::size_t(margin) * 4;
        for (int x = 0; x < source.width(); ++x) {
            out[4 * x + 0] = float(qAlpha(row[x]));
            out[4 * x + 1] = float(qRed(row[x]));
            out[4 * x + 2] = float(qGreen(row[x]));
            out[4 * x + 3] = float(qBlue(row[x]));
        }
    }
    const float scale = 1.0f / float(2 * half + 1);
    // Three box passes each way come close to a Gaussian blur of the radius.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            const float* in = values.data() + static_cast<std::size_t>(y) * rowLength;
            float* out = scratch.data() + static_cast<std::size_t>(y) * rowLength;
            // A pixel's four channels are summed as one vector.
            Pixel sum{};
            for (int x = 0; x <= std::min(half, width - 1); ++x)
                sum += load(in + 4 * x);
            // The box enters and leaves the row in three stretches, each without a test per pixel.
            const int firstLeaving = std::min(half, width);
            const int lastEntering = std::max(0, width - half - 1);
            int x = 0;
            for (; x < std::min(firstLeaving, lastEntering); ++x) {
                store(out + 4 * x, sum * scale);
                sum += load(in + 4 * (x + half + 1));
            }
            for (; x < lastEntering; ++x) {
                store(out + 4 * x, sum * scale);
                sum += load(in + 4 * (x + half + 1)) - load(in + 4 * (x - half));
            }
            for (; x < width; ++x) {
                store(out + 4 * x, sum * scale);
                if (x + half + 1 < width)
                    sum += load(in + 4 * (x + half + 1));
                if (x - half >= 0)
                    sum -= load(in + 4 * (x - half));
            }
        }
        values.swap(scratch);
    }
    std::vector<float>& sums = workspace.sums;
    sums.resize(rowLength);
    for (int pass = 0; pass < 3; ++pass) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        const auto rowAt = [&](int y) { return values.data() + static_cast<std::size_t>(y) * rowLength; };
        for (int y = 0; y <= std::min(half, height - 1); ++y) {
            const float* in = rowAt(y);
            for (std::size_t at = 0; at < rowLength; ++at)
                sums[at] += in[at];
        }
        for (int y = 0; y < height; ++y) {
            float* out = scratch.data() + static_cast<std::size_t>(y) * rowLength;
            for (std::size_t at = 0; at < rowLength; ++at)
                out[at] = sums[at] * scale;
            if (const int entering = y + half + 1; entering < height) {
                const float* in = rowAt(entering);
                for (std::size_t at = 0; at < rowLength; ++at)
                    sums[at] += in[at];
            }
            if (const int leaving = y - half; leaving >= 0) {
                const float* in = rowAt(leaving);
                for (std::size_t at = 0; at < rowLength; ++at)
                    sums[at] -= in[at];
            }
        }
        values.swap(scratch);
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    // Rounded by adding a half to a level never below 0: a call into the maths library for each channel of
    // each pixel would cost more than the blur itself.
    const auto level = [](float value) { return int(std::clamp(value, 0.0f, 255.0f) + 0.5f); };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* in = values.data() + static_cast<std::size_t>(y) * rowLength;
        for (int x = 0; x < width; ++x) {
            const int alpha = level(in[4 * x]);
            // Rounding apart may leave a colour a step above its alpha: premultiplied, it may not be.
            row[x] = qRgba(std::min(level(in[4 * x + 1]), alpha), std::min(level(in[4 * x + 2]), alpha),
                           std::min(level(in[4 * x + 3]), alpha), alpha);
        }
    }
    return result;
}

} // namespace vidav::ImageBlur
