// The window-list query the panel runs for its screen choice, over a private X server with a window manager
// and 200 client windows: the stacking list, then every window's owner, type, state, size and position
// requested in one batch before the first reply is read.
#include "Vidav/Platform/X11WindowList.h"

#include "XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int clientWindows = 200;

/// Plain top-level windows, each naming this process as its owner, on a connection of their own.
struct ClientWindows {
    xcb_connection_t* connection = nullptr;
    std::vector<xcb_window_t> windows;
};

/// Creates and maps `count` windows; no connection when the display cannot be reached.
ClientWindows mapClientWindows(const std::string& display, int count) {
    ClientWindows clients;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return clients;
    }
    xcb_ewmh_connection_t ewmh;
    if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr) == 0) {
        xcb_disconnect(connection);
        return clients;
    }
    clients.connection = connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (int index = 0; index < count; ++index) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                          static_cast<int16_t>(index * 7 % 1500), static_cast<int16_t>(index * 3 % 800), 200,
                          150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_ewmh_set_wm_pid(&ewmh, window, static_cast<uint32_t>(getpid()));
        xcb_map_window(connection, window);
        clients.windows.push_back(window);
    }
    xcb_flush(connection);
    xcb_ewmh_connection_wipe(&ewmh);
    return clients;
}

/// Asks again to map every window that is still unmapped. openbox takes the screen (the WM_S0 selection)
/// before it is ready to manage windows, and drops the map requests that reach it in between: those windows
/// would stay unmapped and unlisted for good. A second request for a window it is about to map does no harm.
void mapUnmappedAgain(const ClientWindows& clients) {
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(clients.windows.size());
    for (const xcb_window_t window : clients.windows)
        cookies.push_back(xcb_get_window_attributes(clients.connection, window));
    for (std::size_t index = 0; index < cookies.size(); ++index) {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(clients.connection, cookies[index], nullptr);
        if (reply != nullptr && reply->map_state == XCB_MAP_STATE_UNMAPPED)
            xcb_map_window(clients.connection, clients.windows[index]);
        std::free(reply);
    }
    xcb_flush(clients.connection);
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
    const ClientWindows clients = mapClientWindows(desktop->name(), clientWindows);
    const auto list = vidav::X11WindowList::connect(desktop->name().c_str());
    if (clients.connection == nullptr || !list) {
        if (clients.connection != nullptr)
            xcb_disconnect(clients.connection);
        state.SkipWithError("cannot reach the private display");
        return;
    }
    // openbox takes the windows over one by one; each it adds changes its client list on the root window.
    // Windows whose map request it dropped while starting are asked for again between the waits.
    std::size_t listed = 0;
    const auto allListed = [&] {
        const auto snapshot = list->query();
        listed = snapshot ? snapshot->windows.size() : 0;
        return listed == clientWindows;
    };
    bool managed = desktop->awaitDesktop(allListed, std::chrono::seconds(3));
    for (int round = 0; round < 10 && !managed; ++round) {
        mapUnmappedAgain(clients);
        managed = desktop->awaitDesktop(allListed, std::chrono::seconds(3));
    }
    if (!managed) {
        xcb_disconnect(clients.connection);
        const std::string message = "the window manager listed " + std::to_string(listed) + " windows";
        state.SkipWithError(message.c_str());
        return;
    }
    for (auto _ : state) {
        auto snapshot = list->query();
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations() * clientWindows);
    xcb_disconnect(clients.connection);
}
BENCHMARK(BM_X11WindowListQueryOfTwoHundredClients)->Unit(benchmark::kMicrosecond);

} // namespace
