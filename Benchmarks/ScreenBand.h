// The top band of an X screen, where the panel hangs, read back from the X server: what the panel drew there,
// for the benchmarks that watch the running application on a private display.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vidav::benchmarks {

/// The band of `height` rows at the top of the first screen of `display`, as the X server holds it.
class ScreenBand {
public:
    ScreenBand(const std::string& display, std::uint16_t height)
        : connection_(xcb_connect(display.c_str(), nullptr), &xcb_disconnect), height_(height) {
        if (xcb_connection_has_error(connection_.get()) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
    }

    /// The band's pixels now, four bytes each; empty when the server does not answer.
    std::string pixels() const {
        if (root_ == 0)
            return {};
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection_.get(),
                                xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0,
                                              width_, height_, ~0u),
                                nullptr),
            &std::free);
        if (!reply)
            return {};
        return std::string(reinterpret_cast<const char*>(xcb_get_image_data(reply.get())),
                           static_cast<std::size_t>(xcb_get_image_data_length(reply.get())));
    }

    std::uint16_t width() const { return width_; }

    /// Paints the desktop behind every window `colour` (0xRRGGBB), so that a window's black shows on it.
    void paintDesktop(std::uint32_t colour) const {
        if (root_ == 0)
            return;
        xcb_change_window_attributes(connection_.get(), root_, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(connection_.get(), 0, root_, 0, 0, 0, 0);
        xcb_flush(connection_.get());
    }

    /// Whether the band shows anything but `colour` (0xRRGGBB) now: a window has drawn in it.
    bool showsMoreThan(std::uint32_t colour) const {
        const std::string band = pixels();
        for (std::size_t at = 0; at + 4 <= band.size(); at += 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, band.data() + at, sizeof pixel);
            if ((pixel & 0xFFFFFF) != colour)
                return true;
        }
        return false;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
};

/// The lowest row of `pixels` (rows of `width` four-byte pixels) that differs from the desktop's own colour,
/// read at the top left corner, where the panel never reaches; -1 when nothing is drawn.
inline int lowestDrawnRow(const std::string& pixels, std::uint16_t width) {
    const std::size_t rowBytes = std::size_t{width} * 4;
    if (width == 0 || pixels.size() < rowBytes)
        return -1;
    std::uint32_t background = 0;
    std::memcpy(&background, pixels.data(), sizeof background);
    for (std::size_t row = pixels.size() / rowBytes; row-- > 0;) {
        const char* line = pixels.data() + row * rowBytes;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, line + x * 4, sizeof pixel);
            if (pixel != background)
                return static_cast<int>(row);
        }
    }
    return -1;
}

} // namespace vidav::benchmarks
