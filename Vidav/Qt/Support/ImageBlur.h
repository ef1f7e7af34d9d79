// A blur on the CPU, for the few small images the views blur: it draws the same on every scene graph,
// including Qt Quick's software one, on which shader effects draw nothing.
#pragma once

#include <QImage>

#include <vector>

namespace vidav::ImageBlur {

/// The half-width of the box passes that, three each way, come close to a Gaussian blur of `radius`: a
/// radius as a shadow's is given, twice the Gaussian's standard deviation.
int halfWidth(double radius);
/// How far past an image's edges a blur of `radius` spreads.
int spread(double radius);

/// Blurs one channel of `width` × `height` values (row after row) in place.
void blurChannel(std::vector<float>& values, int width, int height, double radius);

/// The buffers a blur works in, kept by a caller that blurs again and again (a fade's picture at each step
/// of its radius), so that each blur reuses their memory rather than faulting in new pages.
struct Workspace {
    std::vector<float> values;
    std::vector<float> scratch;
    std::vector<float> sums;
    /// How many threads share each blur, the caller's among them (at most four): 0 lets the picture's size
    /// and the cores the process may use decide (a large picture on four cores or more is shared by a few
    /// helpers, done before the blur returns; a small one is worked alone). Every choice gives the same
    /// picture.
    int threads = 0;
};

/// The threads that share a blur of a `width` × `height` picture (margins included) when the workspace
/// leaves it to the size.
int threadsFor(int width, int height);

/// `image` blurred with `radius`, as a premultiplied image `spread(radius)` larger on each side (the same
/// device pixel ratio; the margin counts in the image's own pixels).
QImage blurred(const QImage& image, double radius);
QImage blurred(const QImage& image, double radius, Workspace& workspace);

} // namespace vidav::ImageBlur
