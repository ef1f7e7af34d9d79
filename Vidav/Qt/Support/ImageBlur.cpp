#include "Vidav/Qt/Support/ImageBlur.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

namespace {

/// One blur's work for the helpers: its stages in order, each cut into `slices` parts that any thread may
/// take. A slice of a later stage waits until every slice of the one before is done. A helper that comes
/// late finds no slice left and touches nothing of the caller's, which may have returned by then.
struct SharedWork {
    int stages = 0;
    int slices = 0;
    std::function<void(int stage, int slice)> work;
    std::atomic<int> nextTicket{0};
    std::array<std::atomic<int>, 4> done{};

    /// Takes slices until none is left.
    void share() {
        for (int ticket; (ticket = nextTicket.fetch_add(1, std::memory_order_relaxed)) < stages * slices;) {
            const int stage = ticket / slices;
            if (stage > 0)
                for (int seen;
                     (seen = done[std::size_t(stage - 1)].load(std::memory_order_acquire)) < slices;)
                    done[std::size_t(stage - 1)].wait(seen, std::memory_order_acquire);
            work(stage, ticket % slices);
            done[std::size_t(stage)].fetch_add(1, std::memory_order_release);
            done[std::size_t(stage)].notify_all();
        }
    }
    void waitUntilDone() {
        auto& last = done[std::size_t(stages - 1)];
        for (int seen; (seen = last.load(std::memory_order_acquire)) < slices;)
            last.wait(seen, std::memory_order_acquire);
    }
};

/// A few threads for large blurs, started as a blur asks for them and ended after `linger` without one, so
/// that the application at rest keeps none. A blur waits for its slices to be done, never for a helper to
/// start or wake: one that the system holds back costs that blur nothing.
class BlurHelpers {
public:
    static BlurHelpers& shared() {
        // Never destroyed: a helper may still be ending as the process exits.
        static auto* helpers = new BlurHelpers;
        return *helpers;
    }
    /// The helpers a blur gets when the picture's size decides: none unless the process may use four cores
    /// or more. The blur is bound by memory more than by arithmetic: on four free cores a 580 × 381 picture
    /// takes 1.5 to 1.8 ms against 2.1 alone, but on three shared with the display server it took longer.
    int count() const { return wanted_; }

    /// Shares `work` with up to `helpers` of the threads (at most three).
    void run(const std::shared_ptr<SharedWork>& work, int helpers) {
        helpers = std::clamp(helpers, 0, maxHelpers);
        {
            const std::lock_guard lock(mutex_);
            posted_ = work;
            ++generation_;
            while (running_ < helpers) {
                try {
                    std::thread([this, seen = generation_ - 1] { serve(seen); }).detach();
                } catch (const std::system_error&) {
                    break; // the ones there are share the work, or the caller does it alone
                }
                ++running_;
            }
        }
        wake_.notify_all();
        work->share();
        work->waitUntilDone();
        // A helper that wakes from now on finds nothing to take.
        const std::lock_guard lock(mutex_);
        if (posted_ == work)
            posted_.reset();
    }

    BlurHelpers(const BlurHelpers&) = delete;
    BlurHelpers& operator=(const BlurHelpers&) = delete;

private:
    static constexpr auto linger = std::chrono::seconds(2);
    static constexpr int maxHelpers = 3;

    BlurHelpers() {
        // The cores this process may run on, not the machine's.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        wanted_ = cores >= 4 ? std::min(cores - 1, maxHelpers) : 0;
    }

    void serve(std::uint64_t seen) {
        ::pthread_setname_np(::pthread_self(), "vidav-blur");
        while (true) {
            std::shared_ptr<SharedWork> work;
            {
                std::unique_lock lock(mutex_);
                if (!wake_.wait_for(lock, linger, [&] { return generation_ != seen; })) {
                    --running_;
                    return;
                }
                seen = generation_;
                work = posted_;
            }
            if (work)
                work->share();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<SharedWork> posted_;
    std::uint64_t generation_ = 0;
    int wanted_ = 0;
    int running_ = 0;
};

} // namespace

int threadsFor(int width, int height) {
    // Below about a tenth of a megapixel waking a helper costs more than its share saves.
    constexpr long long alone = 100'000;
    if (static_cast<long long>(width) * height < alone)
        return 1;
    return 1 + BlurHelpers::shared().count();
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
    // Each row is cleared where the picture does not cover it as it is filled, by whichever thread fills it.
    workspace.values.resize(rowLength * static_cast<std::size_t>(height));
    workspace.scratch.resize(workspace.values.size());
    workspace.sums.resize(rowLength);
    float* const values = workspace.values.data();
    float* const scratch = workspace.scratch.data();
    float* const sums = workspace.sums.data();
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    // Taken once: a writable scan line detaches the image, which is not for several threads at once.
    uchar* const resultBits = result.bits();
    const auto resultLine = static_cast<std::size_t>(result.bytesPerLine());
    const float scale = 1.0f / float(2 * half + 1);

    const auto fill = [&](int y) {
        float* line = values + static_cast<std::size_t>(y) * rowLength;
        const int sourceY = y - margin;
        if (sourceY < 0 || sourceY >= source.height()) {
            std::fill(line, line + rowLength, 0.0f);
            return;
        }
        std::fill(line, line + std::size_t(margin) * 4, 0.0f);
        std::fill(line + std::size_t(margin + source.width()) * 4, line + rowLength, 0.0f);
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(sourceY));
        float* out = line + std::size_t(margin) * 4;
        for (int x = 0; x < source.width(); ++x) {
            out[4 * x + 0] = float(qAlpha(row[x]));
            out[4 * x + 1] = float(qRed(row[x]));
            out[4 * x + 2] = float(qGreen(row[x]));
            out[4 * x + 3] = float(qBlue(row[x]));
        }
    };
    // One box pass along row `y`, from `from` into `to`.
    const auto along = [&](const float* from, float* to, int y) {
        const float* in = from + static_cast<std::size_t>(y) * rowLength;
        float* out = to + static_cast<std::size_t>(y) * rowLength;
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
    };
    // One box pass down the columns of floats [first, last) of every row, with their stretch of the sums.
    const auto down = [&](const float* from, float* to, std::size_t first, std::size_t last) {
        std::fill(sums + first, sums + last, 0.0f);
        const auto rowAt = [&](int y) { return from + static_cast<std::size_t>(y) * rowLength; };
        for (int y = 0; y <= std::min(half, height - 1); ++y) {
            const float* in = rowAt(y);
            for (std::size_t at = first; at < last; ++at)
                sums[at] += in[at];
        }
        for (int y = 0; y < height; ++y) {
            float* out = to + static_cast<std::size_t>(y) * rowLength;
            for (std::size_t at = first; at < last; ++at)
                out[at] = sums[at] * scale;
            if (const int entering = y + half + 1; entering < height) {
                const float* in = rowAt(entering);
                for (std::size_t at = first; at < last; ++at)
                    sums[at] += in[at];
            }
            if (const int leaving = y - half; leaving >= 0) {
                const float* in = rowAt(leaving);
                for (std::size_t at = first; at < last; ++at)
                    sums[at] -= in[at];
            }
        }
    };
    // Rounded by adding a half to a level never below 0: a call into the maths library for each channel of
    // each pixel would cost more than the blur itself.
    const auto level = [](float value) { return int(std::clamp(value, 0.0f, 255.0f) + 0.5f); };
    const auto finish = [&](int y) {
        auto* row = reinterpret_cast<QRgb*>(resultBits + static_cast<std::size_t>(y) * resultLine);
        const float* in = values + static_cast<std::size_t>(y) * rowLength;
        for (int x = 0; x < width; ++x) {
            const int alpha = level(in[4 * x]);
            // Rounding apart may leave a colour a step above its alpha: premultiplied, it may not be.
            row[x] = qRgba(std::min(level(in[4 * x + 1]), alpha), std::min(level(in[4 * x + 2]), alpha),
                           std::min(level(in[4 * x + 3]), alpha), alpha);
        }
    };

    // Three stages, each over parts no other part of it touches, so that the picture is the same however
    // many threads share it: a row's three passes along it (a row needs only itself), a stretch of columns'
    // three passes down them (a column needs only itself), and the rows out. Along the rows the passes go
    // values, scratch, values, scratch; down the columns back again, ending in values.
    const auto work = [&](int stage, int slice, int slices) {
        const auto part = [&](int count) {
            return std::pair(count * slice / slices, count * (slice + 1) / slices);
        };
        if (stage == 0) {
            const auto [first, last] = part(height);
            for (int y = first; y < last; ++y) {
                fill(y);
                along(values, scratch, y);
                along(scratch, values, y);
                along(values, scratch, y);
            }
        } else if (stage == 1) {
            // Stretches of whole pixels.
            const auto [first, last] = part(width);
            const std::size_t from = std::size_t(first) * 4;
            const std::size_t to = std::size_t(last) * 4;
            down(scratch, values, from, to);
            down(values, scratch, from, to);
            down(scratch, values, from, to);
        } else {
            const auto [first, last] = part(height);
            for (int y = first; y < last; ++y)
                finish(y);
        }
    };

    const int threads = workspace.threads > 0 ? workspace.threads : threadsFor(width, height);
    if (threads <= 1) {
        for (int stage = 0; stage < 3; ++stage)
            work(stage, 0, 1);
        return result;
    }
    // More slices than threads, taken in turn, so that a thread the system holds back holds up no stage by
    // a whole share. The caller takes slices too and returns once every slice is done: the picture is
    // never a frame late.
    auto shared = std::make_shared<SharedWork>();
    shared->stages = 3;
    shared->slices = 4 * threads;
    shared->work = [&work, slices = shared->slices](int stage, int slice) { work(stage, slice, slices); };
    BlurHelpers::shared().run(shared, threads - 1);
    return result;
}

} // namespace vidav::ImageBlur
