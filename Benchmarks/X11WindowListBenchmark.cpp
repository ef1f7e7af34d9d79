// The window-list query the panel runs for its screen choice, over a private X server with a window manager
// and 200 client windows: the stacking list, then every window's owner, type, state, size and position
// requested in one batch before the first reply is read.
#include "Vidav/Platform/X11WindowList.h"

#include "XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr int clientWindows = 200;

/// Maps `count` plain top-level windows, each naming this process as its owner, on its own connection.
xcb_connection_t* mapClientWindows(const std::string& display, int count) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0)
        return nullptr;
    xcb_ewmh_connection_t ewmh;
    if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr) == 0)
        return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (int index = 0; index < count; ++index) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                          static_cast<int16_t>(index * 7 % 1500), static_cast<int16_t>(index * 3 % 800), 200,
                          150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_ewmh_set_wm_pid(&ewmh, window, static_cast<uint32_t>(getpid()));
        xcb_map_window(connection, window);
    }
    xcb_flush(connection);
    xcb_ewmh_connection_wipe(&ewmh);
    return connection;
}

void BM_X11WindowListQueryOfTwoHundredClients(benchmark::State& state) {
    std::optional<vidav::testing::XvfbDisplay> desktop;
    try {
        desktop.emplace(
            vidav::testing::XvfbDisplay::Options{.width = 1920, .height = 1080, .windowManager = true});
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    xcb_connection_t* clients = mapClientWindows(desktop->name(), clientWindows);
    const auto list = vidav::X11WindowList::connect(desktop->name().c_str());
    if (clients == nullptr || !list) {
        if (clients != nullptr)
            xcb_disconnect(clients);
        state.SkipWithError("cannot reach the private display");
        return;
    }
    // openbox takes the windows over one by one; each it adds changes its client list on the root window.
    std::size_t listed = 0;
    const bool managed = desktop->awaitDesktop([&] {
        const auto snapshot = list->query();
        listed = snapshot ? snapshot->windows.size() : 0;
        return listed == clientWindows;
    });
    if (!managed) {
        xcb_disconnect(clients);
        const std::string message = "the window manager listed " + std::to_string(listed) + " windows";
        state.SkipWithError(message.c_str());
        return;
    }
    for (auto _ : state) {
        auto snapshot = list->query();
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations() * clientWindows);
    xcb_disconnect(clients);
}
BENCHMARK(BM_X11WindowListQueryOfTwoHundredClients)->Unit(benchmark::kMicrosecond);

} // namespace
