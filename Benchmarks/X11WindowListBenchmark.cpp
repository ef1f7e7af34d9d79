// The window-list query the panel runs for its screen choice, over a private X server with a window manager
// and 200 client windows: the stacking list, then every window's owner, type, state, size and position
// requested in one batch before the first reply is read.
#include "Vidav/Platform/X11WindowList.h"

#include "X11Desktop.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>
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
    vidav::testing::X11Desktop desktop;
    if (!desktop.ok() || !desktop.startWindowManager()) {
        state.SkipWithError("no Xvfb or openbox");
        return;
    }
    xcb_connection_t* clients = mapClientWindows(desktop.display(), clientWindows);
    const auto list = vidav::X11WindowList::connect(desktop.display().c_str());
    if (clients == nullptr || !list) {
        state.SkipWithError("cannot reach the private display");
        return;
    }
    const bool managed = vidav::testing::X11Desktop::waitFor([&] {
        const auto snapshot = list->query();
        return snapshot && snapshot->windows.size() == clientWindows;
    });
    if (!managed) {
        xcb_disconnect(clients);
        state.SkipWithError("the window manager did not list every window");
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
