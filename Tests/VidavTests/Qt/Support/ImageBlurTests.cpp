// The blur the views draw their blurred pictures with, against the same box passes worked one channel and one
// direction at a time: every size (pictures thinner than the box, a single pixel), every radius and a reused
// workspace give the same picture, and a point spreads evenly every way.
#include "Vidav/Qt/Support/ImageBlur.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>

namespace vidav {
namespace {

/// A premultiplied picture of noise, transparent in places.
QImage noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int alpha = random() % 3 == 0 ? 0 : int(random() % 256);
            const auto up = [&] { return alpha == 0 ? 0 : int(random() % unsigned(alpha + 1)); };
            image.setPixel(x, y, qRgba(up(), up(), up(), alpha));
        }
    return image;
}

/// The blur worked channel by channel, each over the picture with its margin.
QImage byChannel(const QImage& image, double radius) {
    const int margin = ImageBlur::spread(radius);
    const int width = image.width() + 2 * margin;
    const int height = image.height() + 2 * margin;
    std::array<std::vector<float>, 4> channels;
    for (auto& channel : channels)
        channel.assign(static_cast<std::size_t>(width * height), 0.0f);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const auto at = static_cast<std::size_t>((y + margin) * width + x + margin);
            channels[0][at] = float(qAlpha(pixel));
            channels[1][at] = float(qRed(pixel));
            channels[2][at] = float(qGreen(pixel));
            channels[3][at] = float(qBlue(pixel));
        }
    for (auto& channel : channels)
        ImageBlur::blurChannel(channel, width, height, radius);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const auto level = [](float value) { return std::clamp(int(value + 0.5f), 0, 255); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(y * width + x);
            const int alpha = level(channels[0][at]);
            result.setPixel(x, y,
                            qRgba(std::min(level(channels[1][at]), alpha),
                                  std::min(level(channels[2][at]), alpha),
                                  std::min(level(channels[3][at]), alpha), alpha));
        }
    return result;
}

/// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

TEST(ImageBlur, EverySizeAndRadiusBlursAsTheChannelByChannelPasses) {
    struct Case {
        int width;
        int height;
        double radius;
    };
    ImageBlur::Workspace workspace;
    unsigned seed = 1;
    for (const Case& shape : {Case{1, 1, 2}, Case{2, 7, 6}, Case{40, 3, 4.5}, Case{3, 40, 9},
                              Case{33, 21, 1.2}, Case{64, 48, 14}, Case{17, 90, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << shape.width << "x" << shape.height << " radius " << shape.radius);
        const QImage image = noise(shape.width, shape.height, seed++);
        const QImage expected = byChannel(image, shape.radius);
        const QImage alone = ImageBlur::blurred(image, shape.radius);
        // The workspace was last used for a picture of another size.
        const QImage reused = ImageBlur::blurred(image, shape.radius, workspace);
        ASSERT_EQ(alone.size(), expected.size());
        ASSERT_EQ(reused.size(), expected.size());
        EXPECT_LE(largestDifference(alone, expected), 1);
        EXPECT_LE(largestDifference(reused, expected), 1);
    }
}

TEST(ImageBlur, APointSpreadsEvenlyEachWay) {
    QImage point(9, 9, QImage::Format_ARGB32_Premultiplied);
    point.fill(Qt::transparent);
    point.setPixel(4, 4, qRgba(255, 255, 255, 255));
    const double radius = 6;
    const QImage spread = ImageBlur::blurred(point, radius);
    const int margin = ImageBlur::spread(radius);
    ASSERT_EQ(spread.width(), 9 + 2 * margin);
    const int middle = 4 + margin;
    for (int y = 0; y < spread.height(); ++y)
        for (int x = 0; x < spread.width(); ++x) {
            const QRgb pixel = spread.pixel(x, y);
            EXPECT_EQ(pixel, spread.pixel(2 * middle - x, y)) << x << "," << y;
            EXPECT_EQ(pixel, spread.pixel(x, 2 * middle - y)) << x << "," << y;
            EXPECT_EQ(pixel, spread.pixel(y, x)) << x << "," << y;
        }
    EXPECT_GT(qAlpha(spread.pixel(middle, middle)), qAlpha(spread.pixel(middle + 3, middle)));
    EXPECT_GT(qAlpha(spread.pixel(middle + 3, middle)), 0);
}

// A picture as large as a plate at twice the pixels is shared among threads: however many share it (more than
// it has rows of some steps, a thread count that leaves an uneven slice), it comes out as one thread makes
// it.
TEST(ImageBlur, APictureSharedAmongThreadsIsTheOneAThreadAloneMakes) {
    const QImage image = noise(580, 381, 7);
    for (const double radius : {2.0, 9.0}) {
        ImageBlur::Workspace alone;
        alone.threads = 1;
        const QImage expected = ImageBlur::blurred(image, radius, alone);
        for (const int threads : {2, 3, 4, 7, 0}) {
            SCOPED_TRACE(::testing::Message() << "radius " << radius << ", threads " << threads);
            ImageBlur::Workspace shared;
            shared.threads = threads;
            EXPECT_EQ(ImageBlur::blurred(image, radius, shared), expected);
            // Again in the same workspace, as a fade's steps are.
            EXPECT_EQ(ImageBlur::blurred(image, radius, shared), expected);
        }
    }
    // A sliver has fewer rows than the threads have slices.
    const QImage sliver = noise(900, 2, 8);
    ImageBlur::Workspace alone;
    alone.threads = 1;
    ImageBlur::Workspace shared;
    shared.threads = 4;
    EXPECT_EQ(ImageBlur::blurred(sliver, 3, shared), ImageBlur::blurred(sliver, 3, alone));
}

} // namespace
} // namespace vidav
